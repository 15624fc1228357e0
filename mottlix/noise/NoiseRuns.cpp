// The portable and the SSE2 corruption kernels.
#include "mottlix/noise/NoiseRuns.h"

#include "mottlix/noise/NoiseLanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Does the largest multiple of 8 pixels and returns that count; the caller draws the rest one at a
// time. For example, count 21 runs blocks at 0 and 8, stops at 16 because 24 > 21, and returns 16.
// Below 8 pixels it returns 0 and writes nothing.
std::size_t CorruptRunPortable(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                               std::int32_t level, std::uint32_t state)
{
    // Plain C++: eight generator copies side by side, which compilers can keep in vector
    // registers where the target has them.
    constexpr std::size_t lanes = 8;
    if (count < lanes)
        return 0;
    std::uint32_t states[lanes];
    // Lane i gets the state after i + 1 steps. Next also steps before it reads, so this is the
    // state whose value belongs to pixel i.
    for (auto& s : states) {
        state = state * CNoiseGenerator::kMultiplier + CNoiseGenerator::kIncrement;
        s = state;
    }
    // Every lane moves 8 steps per block, so lane i keeps drawing the value for pixel done + i.
    constexpr CNoiseGenerator::Jump jump = CNoiseGenerator::JumpOf(lanes);
    std::size_t done = 0;
    for (; done + lanes <= count; done += lanes) {
        for (std::size_t i = 0; i < lanes; ++i) {
            // The same bits Next returns: bits 16 to 30 of the state.
            const int r = static_cast<int>((states[i] >> 16) & 0x7FFF);
            shown[done + i] = NoisePixel(source[done + i], r, level);
            states[i] = states[i] * jump.a + jump.c;
        }
    }
    return done;
}

#if defined(__SSE2__)
namespace {

struct Sse2Ops
{
    using Vector = __m128i;
    static constexpr std::size_t kLanes = 4;

    static Vector Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint32_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vector Set(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    static Vector Sub(Vector a, Vector b) { return _mm_sub_epi32(a, b); }
    // SSE2 multiplies only the even lanes to 64 bits: do the odd ones shifted down, then take
    // the low halves of both.
    static Vector Mul(Vector a, Vector b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        // Each shuffle gathers the low 32 bits of the two 64-bit products into its low two lanes.
        // Unpacking then interleaves them back into lane order 0, 1, 2, 3.
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static Vector MulHigh16(Vector a, Vector b) { return _mm_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm_mullo_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm_srli_epi16(a, n); }
    template <int n>
    static Vector ShiftLeft(Vector a) { return _mm_slli_epi32(a, n); }
    template <int n>
    static Vector ShiftRightSigned(Vector a) { return _mm_srai_epi32(a, n); }
    // The compare is signed, but both sides stay below 2^31 here: the level is at most 100 << 16,
    // and the remainder is below 100 << 16. So it orders them as an unsigned compare would.
    static Vector Greater(Vector a, Vector b) { return _mm_cmpgt_epi32(a, b); }
    static Vector Select(Vector mask, Vector ifSet, Vector ifClear)
    {
        // A bitwise select is enough because the masks from Greater are all ones or all zeros per
        // lane.
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }
};

}  // namespace

std::size_t CorruptRunSse2(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                           std::int32_t level, std::uint32_t state)
{
    // Returns a multiple of 16 (four vectors of four lanes), or 0 when fewer than 16 pixels are
    // given.
    return CorruptRunWith<Sse2Ops>(source, shown, count, level, state);
}
#endif
