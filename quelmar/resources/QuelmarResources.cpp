#include "quelmar/resources/QuelmarResources.h"

const CResourceSet& QuelmarResources()
{
    static const CResourceSet resources{};
    return resources;
}
