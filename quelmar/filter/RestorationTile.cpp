// The plain kernel (the x86-64 baseline's vectors, where the compiler finds them) and the
// choice among the kernels.
#include "quelmar/filter/RestorationTile.h"

#include "quelmar/filter/RestorationTileBody.h"

void RestoreTilePortable(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile,
                         std::uint16_t* out)
{
    RestoreTileBody(plane, noisy, tile, out);
}

namespace {

// The kernel's forms as built; the plain one serves for SSE2 too.
constexpr KernelForms<RestorationTileKernel> kTileForms{
    RestoreTilePortable,
    RestoreTilePortable,
#if defined(QUELMAR_RESTORATION_AVX2)
    RestoreTileAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    RestoreTileAvx512,
#else
    nullptr,
#endif
};

}  // namespace

RestorationTileKernel RestorationTileKernelFor(VectorKernel kernel)
{
    return kTileForms.For(kernel);
}
