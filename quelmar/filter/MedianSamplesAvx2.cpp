// The AVX2 row kernels for samples of every layout. This file alone is compiled for AVX2; it
// runs only where the processor reports AVX2.
#include "quelmar/filter/MedianSamplesRows.h"

#include "quelmar/filter/MedianSamplesNetwork.h"

#include <immintrin.h>

namespace {

template <std::size_t bytes>
struct Avx2SampleOps
{
    using Vector = __m256i;
    static constexpr std::size_t kBytes = bytes;
    static constexpr std::size_t kLanes = 32 / bytes;

    static Vector Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::uint8_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vector Min(Vector a, Vector b) { return bytes == 1 ? _mm256_min_epu8(a, b) : _mm256_min_epu16(a, b); }
    static Vector Max(Vector a, Vector b) { return bytes == 1 ? _mm256_max_epu8(a, b) : _mm256_max_epu16(a, b); }
    template <std::uint64_t alphaBytes>
    static Vector KeepAlpha(Vector median, Vector centre)
    {
        return _mm256_blendv_epi8(median, centre, _mm256_set1_epi64x(static_cast<long long>(alphaBytes)));
    }
    static void CopySamples(std::uint8_t* to, const std::uint8_t* from, std::size_t count) { std::memcpy(to, from, count); }
};

}  // namespace

SampleRowKernel SampleRowsAvx2(int channels, int depth)
{
    return SampleRowsOf<Avx2SampleOps<1>, Avx2SampleOps<2>, FilterRowAvx2>(channels, depth);
}
