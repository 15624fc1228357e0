// The AVX-512 kernels that mark runs and write samples of every layout: sixteen generator copies
// a vector; the samples of one byte a pixel written by masks, the others as the AVX2 kernels
// write them, half a block at a time. This file alone is compiled for AVX-512 (with its byte and
// word instructions); it runs only where the processor reports them.
#include "mottlix/noise/NoiseSamplesRuns.h"

#include "mottlix/noise/NoiseSamplesLanes.h"
#include "shared/image/Avx512Intrinsics.h"

namespace {

// For HighHalves below, word w of the result: per 128-bit lane, the high words of four dwords
// of the first vector, then of the same four of the second (index 32 on).
constexpr std::array<std::uint16_t, 32> MakeHighHalves()
{
    std::array<std::uint16_t, 32> index{};
    for (unsigned w = 0; w < 32; ++w) {
        const unsigned dword = 4 * (w / 8) + w % 4;
        index[w] = static_cast<std::uint16_t>((w % 8 < 4 ? 0 : 32) + 2 * dword + 1);
    }
    return index;
}
alignas(64) constexpr std::array<std::uint16_t, 32> kHighHalves = MakeHighHalves();

struct Avx512Ops
{
    using Vector = __m512i;
    static constexpr std::size_t kLanes = 16;

    static Vector Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static Vector Set(std::uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
    static Vector Set16(std::uint16_t value) { return _mm512_set1_epi16(static_cast<short>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
    static Vector Mul(Vector a, Vector b) { return _mm512_mullo_epi32(a, b); }
    static Vector PackSigned16(Vector a, Vector b) { return _mm512_packs_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    static Vector Sub16(Vector a, Vector b) { return _mm512_sub_epi16(a, b); }
    static Vector MulHigh16(Vector a, Vector b) { return _mm512_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm512_mullo_epi16(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm512_srli_epi16(a, n); }
    // Multiplies and shifts of 512-bit vectors have one port of their own, which the marks
    // would keep busy: the two below trade shifts for shuffles and mask operations.
    //
    // The high 16 bits of every state of `a` and `b`, in the order that shifting them down and
    // a signed pack would give.
    static Vector HighHalves(Vector a, Vector b) { return _mm512_permutex2var_epi16(a, _mm512_load_si512(kHighHalves.data()), b); }
    // 0x8000 (0xFFFF where `fiveHundreds` has the white bit) in the 16-bit lanes where
    // levels > remainder, else 0.
    static Vector Mark(Vector levels, Vector remainder, Vector fiveHundreds)
    {
        const __mmask32 white = _mm512_test_epi16_mask(fiveHundreds, Set16(1u << kFiveHundredShift));
        const Vector mark = _mm512_mask_blend_epi16(white, Set16(0x8000), Set16(0xFFFF));
        return _mm512_maskz_mov_epi16(_mm512_cmpgt_epi16_mask(levels, remainder), mark);
    }
};

std::size_t MarkRunAvx512(std::uint8_t* marks, std::size_t count, std::int32_t level, std::uint32_t state)
{
    return MarkRunWith<Avx512Ops>(count, level, state, [marks](std::size_t at, __m512i block) { _mm512_storeu_si512(marks + at, block); });
}

template <int channels, int depth>
std::size_t CorruptSamplesAvx512(const std::uint8_t* source, std::uint8_t* shown, std::size_t count, std::int32_t level,
                                 std::uint32_t state)
{
    constexpr std::size_t pixel = Layout<channels, depth>::kPixelBytes;
    return MarkRunWith<Avx512Ops>(count, level, state, [source, shown](std::size_t at, __m512i block) {
        FetchAhead(source + at * pixel, shown + at * pixel, 64 * pixel);
        if constexpr (pixel == 1) {
            // One byte a pixel: the marks' own lanes, picked by masks.
            const __mmask64 noise = _mm512_movepi8_mask(block);
            const __m512i white = _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(block, _mm512_set1_epi32(-1)));
            _mm512_storeu_si512(shown + at, _mm512_mask_mov_epi8(_mm512_loadu_si512(source + at), noise, white));
        } else {
            PutBlock<channels, depth>(_mm512_castsi512_si256(block), source + at * pixel, shown + at * pixel);
            PutBlock<channels, depth>(_mm512_extracti64x4_epi64(block, 1), source + (at + 32) * pixel, shown + (at + 32) * pixel);
        }
    });
}

template <int channels, int depth>
struct Avx512
{
    static SampleNoiseKernel Get() { return {MarkRunAvx512, ApplyMarksWide<channels, depth>, CorruptSamplesAvx512<channels, depth>}; }
};

}  // namespace

SampleNoiseKernel SampleNoiseAvx512(int channels, int depth)
{
    return ForLayout<Avx512>(channels, depth);
}
