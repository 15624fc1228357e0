// The restoration's band and channel-reading kernels for AVX-512. This file alone is compiled for
// it; it runs only where the processor has it.
#include "quelmar/filter/RestorationBand.h"

#include "quelmar/filter/RestorationBandBody.h"

void RestoreBandAvx512(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, bool heavy,
                       RestorationScratch& scratch, const SampleView& image, std::size_t c)
{
    RestoreBandBody(plane, noisy, y0, y1, heavy, scratch, image, c);
}

void ReadChannelAvx512(const SampleView& image, std::size_t c, std::int32_t y0, std::int32_t y1, void* values)
{
    ReadChannelBody(image, c, y0, y1, values);
}
