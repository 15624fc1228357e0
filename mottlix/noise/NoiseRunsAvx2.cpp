// The AVX2 corruption kernel. This file alone is compiled for AVX2; it runs only where the
// processor reports AVX2.
#include "mottlix/noise/NoiseRuns.h"

#include "mottlix/noise/NoiseLanes.h"

#include <immintrin.h>

namespace {

// AVX2 forms of the lane operations the shared template uses. With eight 32-bit lanes, one block
// of four vectors covers 32 pixels.
struct Avx2Ops
{
    using Vector = __m256i;
    static constexpr std::size_t kLanes = 8;

    static Vector Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::uint32_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vector Set(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    static Vector Sub(Vector a, Vector b) { return _mm256_sub_epi32(a, b); }
    // Unlike SSE2, one instruction gives the low 32 bits of every lane's product, so no even/odd
    // split is needed.
    static Vector Mul(Vector a, Vector b) { return _mm256_mullo_epi32(a, b); }
    static Vector MulHigh16(Vector a, Vector b) { return _mm256_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm256_mullo_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm256_srli_epi16(a, n); }
    template <int n>
    static Vector ShiftLeft(Vector a) { return _mm256_slli_epi32(a, n); }
    template <int n>
    static Vector ShiftRightSigned(Vector a) { return _mm256_srai_epi32(a, n); }
    static Vector Greater(Vector a, Vector b) { return _mm256_cmpgt_epi32(a, b); }
    // Blendv chooses by the top bit of each byte. Greater's lanes are all ones or all zeros, so
    // each whole lane comes from either the noise or the source.
    static Vector Select(Vector mask, Vector ifSet, Vector ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }
};

}  // namespace

std::size_t CorruptRunAvx2(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                           std::int32_t level, std::uint32_t state)
{
    // Returns count rounded down to a multiple of 32. For example, 100 pixels give 96, and the
    // caller draws the last 4 one at a time.
    return CorruptRunWith<Avx2Ops>(source, shown, count, level, state);
}
