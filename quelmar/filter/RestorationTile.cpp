// The plain kernel (the x86-64 baseline's vectors, where the compiler finds them) and the
// choice among the kernels.
#include "quelmar/filter/RestorationTile.h"

#include "quelmar/filter/RestorationTileBody.h"

void RestoreTilePortable(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile, RestorationSweeps sweeps,
                         std::uint16_t* out)
{
    RestoreTileBody(plane, noisy, tile, sweeps, out);
}

RestorationTileKernel RestorationTileKernelFor(VectorKernel kernel)
{
#if defined(QUELMAR_RESTORATION_AVX2)
    constexpr bool avx2Built = true;
#else
    constexpr bool avx2Built = false;
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    constexpr bool avx512Built = true;
#else
    constexpr bool avx512Built = false;
#endif
    switch (ResolveKernel(kernel, avx2Built, avx512Built)) {
#if defined(QUELMAR_RESTORATION_AVX512)
    case VectorKernel::Avx512:
        return RestoreTileAvx512;
#endif
#if defined(QUELMAR_RESTORATION_AVX2)
    case VectorKernel::Avx2:
        return RestoreTileAvx2;
#endif
    default:
        return RestoreTilePortable;
    }
}
