#include "mottlix/resources/MottlixResources.h"

const CResourceSet& MottlixResources()
{
    static const CResourceSet resources{};
    return resources;
}
