// The restoration's band kernel for AVX-512. This file alone is compiled for it; it runs only
// where the processor has it.
#include "quelmar/filter/RestorationBand.h"

#include "quelmar/filter/RestorationBandBody.h"

void RestoreBandAvx512(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, bool heavy,
                       RestorationScratch& scratch, std::uint16_t* out)
{
    RestoreBandBody(plane, noisy, y0, y1, heavy, scratch, out);
}
