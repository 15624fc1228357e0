// The plain kernel (the x86-64 baseline's vectors, where the compiler finds them) and the
// choice among the kernels.
#include "quelmar/filter/RestorationBand.h"

#include "quelmar/filter/RestorationBandBody.h"

void RestoreBandPortable(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, bool heavy,
                         RestorationScratch& scratch, const SampleView& image, std::size_t c)
{
    RestoreBandBody(plane, noisy, y0, y1, heavy, scratch, image, c);
}

void ReadChannelPortable(const SampleView& image, std::size_t c, std::int32_t y0, std::int32_t y1, void* values)
{
    ReadChannelBody(image, c, y0, y1, values);
}

RestorationScratch::RestorationScratch(std::int32_t width)
    : words(static_cast<std::size_t>(kWordRows) * static_cast<std::size_t>(width + 2 * kPad), 0),
      estimates(static_cast<std::size_t>(kEstimateRows) * static_cast<std::size_t>(width + 2 * kPad), 0.0f),
      restored(static_cast<std::size_t>(width)), impulses(static_cast<std::size_t>(width))
{
}

namespace {

// The kernels' forms as built; the plain ones serve for SSE2 too.
constexpr KernelForms<RestorationBandKernel> kBandForms{
    RestoreBandPortable,
    RestoreBandPortable,
#if defined(QUELMAR_RESTORATION_AVX2)
    RestoreBandAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    RestoreBandAvx512,
#else
    nullptr,
#endif
};
constexpr KernelForms<ChannelReadKernel> kReadForms{
    ReadChannelPortable,
    ReadChannelPortable,
#if defined(QUELMAR_RESTORATION_AVX2)
    ReadChannelAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    ReadChannelAvx512,
#else
    nullptr,
#endif
};

}  // namespace

RestorationBandKernel RestorationBandKernelFor(VectorKernel kernel)
{
    return kBandForms.For(kernel);
}

ChannelReadKernel ChannelReadKernelFor(VectorKernel kernel)
{
    return kReadForms.For(kernel);
}
