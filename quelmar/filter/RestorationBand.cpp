// The plain kernel (the x86-64 baseline's vectors, where the compiler finds them) and the
// choice among the kernels.
#include "quelmar/filter/RestorationBand.h"

#include "quelmar/filter/RestorationBandBody.h"

void RestoreBandPortable(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, bool heavy,
                         RestorationScratch& scratch, std::uint16_t* out)
{
    RestoreBandBody(plane, noisy, y0, y1, heavy, scratch, out);
}

RestorationScratch::RestorationScratch(std::int32_t width)
    : words(static_cast<std::size_t>(kWordRows) * static_cast<std::size_t>(width + 2 * kPad), 0),
      estimates(static_cast<std::size_t>(kEstimateRows) * static_cast<std::size_t>(width + 2 * kPad), 0.0f)
{
}

namespace {

// The kernel's forms as built; the plain one serves for SSE2 too.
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

}  // namespace

RestorationBandKernel RestorationBandKernelFor(VectorKernel kernel)
{
    return kBandForms.For(kernel);
}
