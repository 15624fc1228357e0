// The portable and the SSE2 kernels that mark runs and write samples of every layout from the
// marks.
#include "mottlix/noise/NoiseSamplesRuns.h"

#include "mottlix/noise/NoiseSamplesLanes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Plain C++, one pixel at a time, without branches on the marks: which pixels the noise takes
// is as good as random.
template <int channels, int depth>
void ApplyMarksWith(const std::uint8_t* marks, const std::uint8_t* source, std::uint8_t* shown, std::size_t count)
{
    using Sample = std::conditional_t<depth == 16, std::uint16_t, std::uint8_t>;
    constexpr int colours = channels % 2 == 0 ? channels - 1 : channels;
    constexpr std::size_t pixel = channels * sizeof(Sample);
    for (std::size_t i = 0; i < count; ++i) {
        const auto noise = static_cast<Sample>(0u - static_cast<unsigned>(marks[i] >> 7));
        const auto white = static_cast<Sample>(0u - static_cast<unsigned>(marks[i] == kWhiteMark));
        Sample samples[channels];
        std::memcpy(samples, source + i * pixel, pixel);
        for (int c = 0; c < colours; ++c)
            samples[c] = static_cast<Sample>((samples[c] & ~noise) | white);
        if constexpr (colours < channels)
            samples[colours] = static_cast<Sample>(samples[colours] | noise);
        std::memcpy(shown + i * pixel, samples, pixel);
    }
}

#if defined(__SSE2__)
struct Sse2Ops
{
    using Vector = __m128i;
    static constexpr std::size_t kLanes = 4;

    static Vector Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vector Set(std::uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    static Vector Set16(std::uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm_add_epi32(a, b); }
    // SSE2 multiplies only the even lanes to 64 bits: do the odd ones shifted down, then take
    // the low halves of both.
    static Vector Mul(Vector a, Vector b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    template <int n>
    static Vector ShiftRightSigned(Vector a) { return _mm_srai_epi32(a, n); }
    static Vector PackSigned32(Vector a, Vector b) { return _mm_packs_epi32(a, b); }
    static Vector PackSigned16(Vector a, Vector b) { return _mm_packs_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector Sub16(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
    static Vector MulHigh16(Vector a, Vector b) { return _mm_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm_mullo_epi16(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm_srli_epi16(a, n); }
    template <int n>
    static Vector ShiftLeft16(Vector a) { return _mm_slli_epi16(a, n); }
    template <int n>
    static Vector ShiftRightSigned16(Vector a) { return _mm_srai_epi16(a, n); }
    // `value` in the 16-bit lanes where a > b, else 0.
    static Vector KeepWhereGreater(Vector a, Vector b, Vector value) { return _mm_and_si128(_mm_cmpgt_epi16(a, b), value); }
};

// Sixteen pixels at a time. The byte marks widened by repeating them keep their meaning in
// 16-bit and 32-bit lanes: a lane's top bit says whether the noise takes it, all ones says white.
constexpr std::size_t kBlock = 16;

struct Marks
{
    __m128i b;     // 8 bits a pixel
    __m128i w[2];  // 16
    __m128i m[4];  // 32

    explicit Marks(__m128i marks)
    {
        b = marks;
        w[0] = _mm_unpacklo_epi8(b, b);
        w[1] = _mm_unpackhi_epi8(b, b);
        for (int h = 0; h < 2; ++h) {
            m[2 * h] = _mm_unpacklo_epi16(w[h], w[h]);
            m[2 * h + 1] = _mm_unpackhi_epi16(w[h], w[h]);
        }
    }
};

__m128i Ones()
{
    return _mm_set1_epi32(-1);
}

// 16 bytes of the shown picture: the source's where `noise` is clear, else `value`.
void Put(std::uint8_t* shown, const std::uint8_t* source, __m128i noise, __m128i value)
{
    const __m128i kept = _mm_andnot_si128(noise, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shown), _mm_or_si128(kept, value));
}

// Marks of 16 or 32 bits, one a pixel of as many bytes; `alpha` is 0xFF in each alpha byte.
template <std::size_t markBytes>
void PutWithAlpha(std::uint8_t* shown, const std::uint8_t* source, __m128i marks, __m128i alpha)
{
    const __m128i noise = markBytes == 2 ? _mm_srai_epi16(marks, 15) : _mm_srai_epi32(marks, 31);
    const __m128i white = markBytes == 2 ? _mm_cmpeq_epi16(marks, Ones()) : _mm_cmpeq_epi32(marks, Ones());
    Put(shown, source, noise, _mm_or_si128(white, _mm_and_si128(noise, alpha)));
}

template <int channels, int depth>
void BlockSse2(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown);

template <>
void BlockSse2<1, 8>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    Put(shown, source, _mm_cmplt_epi8(marks.b, _mm_setzero_si128()), _mm_cmpeq_epi8(marks.b, Ones()));
}

template <>
void BlockSse2<1, 16>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    for (int h = 0; h < 2; ++h)
        Put(shown + 16 * h, source + 16 * h, _mm_srai_epi16(marks.w[h], 15), _mm_cmpeq_epi16(marks.w[h], Ones()));
}

template <>
void BlockSse2<2, 8>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    for (int h = 0; h < 2; ++h)
        PutWithAlpha<2>(shown + 16 * h, source + 16 * h, marks.w[h], _mm_set1_epi16(static_cast<short>(0xFF00)));
}

template <>
void BlockSse2<2, 16>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    for (int k = 0; k < 4; ++k)
        PutWithAlpha<4>(shown + 16 * k, source + 16 * k, marks.m[k], _mm_set1_epi32(static_cast<int>(0xFFFF0000u)));
}

template <>
void BlockSse2<4, 8>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    for (int k = 0; k < 4; ++k)
        PutWithAlpha<4>(shown + 16 * k, source + 16 * k, marks.m[k], _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

template <>
void BlockSse2<4, 16>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    const __m128i alpha = _mm_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
    for (int k = 0; k < 4; ++k) {
        // Each mark twice: one 64-bit lane a pixel.
        const __m128i pairs[2] = {_mm_unpacklo_epi32(marks.m[k], marks.m[k]), _mm_unpackhi_epi32(marks.m[k], marks.m[k])};
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = 32 * static_cast<std::size_t>(k) + 16 * static_cast<std::size_t>(h);
            PutWithAlpha<4>(shown + at, source + at, pairs[h], alpha);
        }
    }
}

template <>
void BlockSse2<3, 16>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    // Eight 16-bit marks w0..w7 spread to three samples each over three vectors:
    // w0 w0 w0 w1 w1 w1 w2 w2 | w2 w3 w3 w3 w4 w4 w4 w5 | w5 w5 w6 w6 w6 w7 w7 w7.
    for (int h = 0; h < 2; ++h) {
        const __m128i w = marks.w[h];
        __m128i spread[3];
        spread[0] = _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 1, 0));
        spread[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(spread[0], _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(2, 2, 1, 1));
        spread[1] = _mm_shuffle_epi32(w, _MM_SHUFFLE(2, 2, 1, 1));
        spread[1] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(spread[1], _MM_SHUFFLE(1, 1, 1, 0)), _MM_SHUFFLE(1, 0, 0, 0));
        spread[2] = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 2));
        spread[2] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(spread[2], _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(1, 1, 1, 0));
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = 48 * static_cast<std::size_t>(h) + 16 * static_cast<std::size_t>(k);
            Put(shown + at, source + at, _mm_srai_epi16(spread[k], 15), _mm_cmpeq_epi16(spread[k], Ones()));
        }
    }
}

// Three bytes a pixel do not sit in vector lanes; eight pixels are three 64-bit words. For the
// eight bits of a byte, the 24 bytes with 0xFF under every set bit's pixel.
using Spread = std::array<std::array<std::uint64_t, 3>, 256>;
constexpr Spread MakeSpread()
{
    Spread spread{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned t = 0; t < 24; ++t) {
            if ((bits >> (t / 3)) & 1)
                spread[bits][t / 8] |= std::uint64_t{0xFF} << (8 * (t % 8));
        }
    }
    return spread;
}
constexpr Spread kSpread = MakeSpread();

template <>
void BlockSse2<3, 8>(const Marks& marks, const std::uint8_t* source, std::uint8_t* shown)
{
    const auto noise = static_cast<unsigned>(_mm_movemask_epi8(marks.b));
    const auto white = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(marks.b, Ones())));
    for (unsigned h = 0; h < 2; ++h) {
        const auto& taken = kSpread[(noise >> (8 * h)) & 0xFF];
        const auto& whites = kSpread[(white >> (8 * h)) & 0xFF];
        for (std::size_t q = 0; q < 3; ++q) {
            const std::size_t at = 24 * h + 8 * q;
            std::uint64_t word;
            std::memcpy(&word, source + at, sizeof word);
            word = (word & ~taken[q]) | whites[q];
            std::memcpy(shown + at, &word, sizeof word);
        }
    }
}

template <int channels, int depth>
void ApplyMarksSse2With(const std::uint8_t* marks, const std::uint8_t* source, std::uint8_t* shown, std::size_t count)
{
    constexpr std::size_t pixel = static_cast<std::size_t>(channels * depth / 8);
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
        BlockSse2<channels, depth>(Marks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + i))), source + i * pixel, shown + i * pixel);
    ApplyMarksWith<channels, depth>(marks + i, source + i * pixel, shown + i * pixel, count - i);
}

std::size_t MarkRunSse2(std::uint8_t* marks, std::size_t count, std::int32_t level, std::uint32_t state)
{
    return MarkRunWith<Sse2Ops>(count, level, state, [marks](std::size_t at, __m128i block) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + at), block);
    });
}

template <int channels, int depth>
std::size_t CorruptSamplesSse2(const std::uint8_t* source, std::uint8_t* shown, std::size_t count, std::int32_t level, std::uint32_t state)
{
    constexpr std::size_t pixel = static_cast<std::size_t>(channels * depth / 8);
    return MarkRunWith<Sse2Ops>(count, level, state, [source, shown](std::size_t at, __m128i block) {
        FetchAhead(source + at * pixel, shown + at * pixel, 16 * pixel);
        BlockSse2<channels, depth>(Marks(block), source + at * pixel, shown + at * pixel);
    });
}

template <int channels, int depth>
struct Sse2
{
    static SampleNoiseKernel Get() { return {MarkRunSse2, ApplyMarksSse2With<channels, depth>, CorruptSamplesSse2<channels, depth>}; }
};
#endif

std::size_t MarkRunPortable(std::uint8_t* marks, std::size_t count, std::int32_t level, std::uint32_t state)
{
    // Plain C++: eight generator copies side by side, as CorruptRunPortable keeps them.
    constexpr std::size_t lanes = 8;
    if (count < lanes)
        return 0;
    std::uint32_t states[lanes];
    for (auto& s : states) {
        state = state * CNoiseGenerator::kMultiplier + CNoiseGenerator::kIncrement;
        s = state;
    }
    constexpr CNoiseGenerator::Jump jump = CNoiseGenerator::JumpOf(lanes);
    std::size_t done = 0;
    for (; done + lanes <= count; done += lanes) {
        for (std::size_t i = 0; i < lanes; ++i) {
            // NoiseMark without its branches, which the drawn values would defeat.
            const auto r = static_cast<int>((states[i] >> 16) & 0x7FFF);
            const unsigned noise = 0u - static_cast<unsigned>(r % 100 < level);
            const unsigned white = 0u - static_cast<unsigned>(r % 1000 >= 500);
            marks[done + i] = static_cast<std::uint8_t>(noise & (kBlackMark | (white & kWhiteMark)));
            states[i] = states[i] * jump.a + jump.c;
        }
    }
    return done;
}

// Marks a few hundred pixels at a time, then writes them.
template <int channels, int depth>
std::size_t CorruptSamplesPortable(const std::uint8_t* source, std::uint8_t* shown, std::size_t count, std::int32_t level,
                                   std::uint32_t state)
{
    constexpr std::size_t pixel = static_cast<std::size_t>(channels * depth / 8);
    CNoiseGenerator generator(state);
    std::uint8_t marks[256];
    std::size_t done = 0;
    while (done < count) {
        const std::size_t marked = MarkRunPortable(marks, std::min(sizeof marks, count - done), level, generator.GetState());
        if (marked == 0)
            break;
        generator.Skip(marked);
        ApplyMarksWith<channels, depth>(marks, source + done * pixel, shown + done * pixel, marked);
        done += marked;
    }
    return done;
}

template <int channels, int depth>
struct Portable
{
    static SampleNoiseKernel Get() { return {MarkRunPortable, ApplyMarksWith<channels, depth>, CorruptSamplesPortable<channels, depth>}; }
};

}  // namespace

SampleNoiseKernel SampleNoisePortable(int channels, int depth)
{
    return ForLayout<Portable>(channels, depth);
}

#if defined(__SSE2__)
SampleNoiseKernel SampleNoiseSse2(int channels, int depth)
{
    return ForLayout<Sse2>(channels, depth);
}
#endif
