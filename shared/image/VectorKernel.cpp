#include "shared/image/VectorKernel.h"

namespace {

bool ProcessorHasAvx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool ProcessorHasAvx512()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

constexpr bool kSse2Built =
#if defined(__SSE2__)
    true;
#else
    false;
#endif

}  // namespace

VectorKernel ResolveKernel(VectorKernel requested, bool avx2Built, bool avx512Built)
{
    const bool widest = requested == VectorKernel::Best || requested == VectorKernel::Avx512;
    if (widest && avx512Built && ProcessorHasAvx512())
        return VectorKernel::Avx512;
    if ((widest || requested == VectorKernel::Avx2) && avx2Built && ProcessorHasAvx2())
        return VectorKernel::Avx2;
    if (requested != VectorKernel::Portable && kSse2Built)
        return VectorKernel::Sse2;
    return VectorKernel::Portable;
}

bool KernelAvailable(VectorKernel kernel, bool avx2Built, bool avx512Built)
{
    return kernel == VectorKernel::Best || ResolveKernel(kernel, avx2Built, avx512Built) == kernel;
}
