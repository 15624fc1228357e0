// The AVX2 row kernel. This file alone is compiled for AVX2; it runs only where the processor
// reports AVX2.
#include "quelmar/filter/MedianRows.h"

#include "quelmar/filter/MedianNetwork.h"

#include <immintrin.h>

namespace {

// Eight pixels a 256-bit vector through FilterRowWith; for a row of width eight or more the last
// block overlaps the one before it instead of running past the row.
struct Avx2Ops
{
    using Vector = __m256i;
    static constexpr std::int32_t kPixels = 8;

    static Vector Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::uint32_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vector Min(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
    static Vector Max(Vector a, Vector b) { return _mm256_max_epu8(a, b); }
    static Vector KeepAlpha(Vector median, Vector centre)
    {
        // blendv takes a byte from centre wherever the mask byte's top bit is set; 0xFF000000 per
        // pixel sets it only in byte 3, so alpha comes from the centre and colour from the median.
        return _mm256_blendv_epi8(median, centre, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    }
};

}  // namespace

void FilterRowAvx2(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    FilterRowWith<Avx2Ops>(up, mid, down, out, width, next);
}
