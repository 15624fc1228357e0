// The AVX-512 corruption kernel: sixteen generator copies a vector. This file alone is compiled
// for AVX-512 (with its byte and word instructions); it runs only where the processor reports
// them.
#include "mottlix/noise/NoiseRuns.h"

#include "mottlix/noise/NoiseLanes.h"
#include "shared/image/Avx512Intrinsics.h"

namespace {

struct Avx512Ops
{
    using Vector = __m512i;
    static constexpr std::size_t kLanes = 16;

    static Vector Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint32_t* p, Vector v) { _mm512_storeu_si512(p, v); }
    static Vector Set(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
    static Vector Sub(Vector a, Vector b) { return _mm512_sub_epi32(a, b); }
    static Vector Mul(Vector a, Vector b) { return _mm512_mullo_epi32(a, b); }
    static Vector MulHigh16(Vector a, Vector b) { return _mm512_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm512_mullo_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm512_srli_epi16(a, n); }
    template <int n>
    static Vector ShiftLeft(Vector a) { return _mm512_slli_epi32(a, n); }
    template <int n>
    static Vector ShiftRightSigned(Vector a) { return _mm512_srai_epi32(a, n); }
    // All ones in the lanes where a > b.
    static Vector Greater(Vector a, Vector b) { return _mm512_maskz_set1_epi32(_mm512_cmpgt_epi32_mask(a, b), -1); }
    // Bits of ifSet where mask has them, else of ifClear.
    static Vector Select(Vector mask, Vector ifSet, Vector ifClear) { return _mm512_ternarylogic_epi32(mask, ifSet, ifClear, 0xCA); }
};

}  // namespace

std::size_t CorruptRunAvx512(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                             std::int32_t level, std::uint32_t state)
{
    return CorruptRunWith<Avx512Ops>(source, shown, count, level, state);
}
