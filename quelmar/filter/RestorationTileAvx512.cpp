// The restoration's tile kernel for AVX512. This file alone is compiled for it; it runs only
// where the processor has it.
#include "quelmar/filter/RestorationTile.h"

#include "quelmar/filter/RestorationTileBody.h"

void RestoreTileAvx512(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile,
                     std::uint16_t* out)
{
    RestoreTileBody(plane, noisy, tile, out);
}
