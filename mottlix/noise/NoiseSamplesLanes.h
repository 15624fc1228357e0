#pragma once
// The corruption of samples of every layout over vector lanes, written once over a small set of
// lane operations so that each instruction set instantiates it in its own translation unit, as
// NoiseLanes.h does for the record's pixels.
//
// Included only by the kernel sources. Everything here has internal linkage, so a kernel built
// for a wider instruction set can never stand in for a narrower one at link time.

#include "mottlix/noise/NoiseGenerator.h"
#include "mottlix/noise/NoiseLanes.h"
#include "mottlix/noise/NoiseSamplesRuns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__AVX2__)
#include "shared/image/Avx512Intrinsics.h"  // <immintrin.h>, with GCC's false warning on its AVX-512 part kept quiet
#endif

namespace {

// Marks: the rule of NoiseLanes.h on the same generator copies, decided in 16-bit lanes. r is the
// high half of a state, and two vectors of states pack into one of r; two packs more (of the
// 16-bit marks into bytes) make a block's bytes. Packs work within 128-bit lanes, so each
// generator copy starts at the pixel whose byte its lane's packs deliver in place. Ops has the
// 32-bit operations of NoiseLanes.h, 16-bit ones and the packs.

// The pixel, within a block of four vectors, of lane j of state vector v.
constexpr std::size_t MarkPosition(std::size_t v, std::size_t j)
{
    return 16 * (j / 4) + 4 * v + j % 4;
}

// `v`, as a value the compiler cannot see: a multiply by a known constant would become a chain
// of shifts and adds, several instructions where the multiply is one.
template <class Vector>
[[gnu::always_inline]] inline Vector Opaque(Vector v)
{
#if defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+v"(v));
#endif
    return v;
}

// 16-bit marks (0, 0x8000 black, 0xFFFF white) for r in every 16-bit lane. An instruction set
// with mask registers decides with them (Ops::Mark); the others move the white bit to the sign
// and spread it over the lane.
template <class Ops>
[[gnu::always_inline]] inline typename Ops::Vector MarkWords(typename Ops::Vector r, typename Ops::Vector levels,
                                                             typename Ops::Vector hundred)
{
    const auto hundreds = Ops::template ShiftRight16<kHundredShift>(Ops::MulHigh16(r, Ops::Set16(kHundredMultiplier)));
    const auto remainder = Ops::Sub16(r, Ops::MulLow16(hundreds, hundred));
    // Bit kFiveHundredShift of the product is the lowest bit of r / 500, set for white.
    const auto fiveHundreds = Ops::MulHigh16(r, Ops::Set16(kFiveHundredMultiplier));
    if constexpr (requires { Ops::Mark(levels, remainder, fiveHundreds); }) {
        return Ops::Mark(levels, remainder, fiveHundreds);
    } else {
        const auto white = Ops::template ShiftRightSigned16<15>(Ops::template ShiftLeft16<15 - kFiveHundredShift>(fiveHundreds));
        return Ops::KeepWhereGreater(levels, remainder, Ops::Or(white, Ops::Set16(0x8000)));
    }
}

// r of the states in two vectors, as 16-bit lanes in the order of a signed pack: their high
// halves exactly (an arithmetic shift keeps them within the pack's range, or Ops::HighHalves
// picks them out), then their low 15 bits.
template <class Ops>
[[gnu::always_inline]] inline typename Ops::Vector DrawnValues(typename Ops::Vector a, typename Ops::Vector b)
{
    typename Ops::Vector high;
    if constexpr (requires { Ops::HighHalves(a, b); })
        high = Ops::HighHalves(a, b);
    else
        high = Ops::PackSigned32(Ops::template ShiftRightSigned<16>(a), Ops::template ShiftRightSigned<16>(b));
    return Ops::And(high, Ops::Set16(0x7FFF));
}

// Asks for the bytes kFetchAhead past a block of both pictures while the block is worked on, the
// source's to be read and the shown picture's lines to be owned for writing: the marks take
// about as long as memory takes to stream the pixels, and this way the two overlap instead of
// taking turns. (Addresses past the pictures are only hints, never touched.)
constexpr std::uintptr_t kFetchAhead = 2048;

[[gnu::always_inline]] inline void FetchAhead(const std::uint8_t* source, const std::uint8_t* shown, std::size_t bytes)
{
    const auto from = reinterpret_cast<std::uintptr_t>(source) + kFetchAhead;
    const auto to = reinterpret_cast<std::uintptr_t>(shown) + kFetchAhead;
    for (std::uintptr_t k = 0; k < bytes; k += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(from + k), 0, 3);
        __builtin_prefetch(reinterpret_cast<const void*>(to + k), 1, 3);
    }
}

// Marks a run of `count` pixels from the state before its first, a block of four vectors of
// generator copies at a time: sink(at, marks) takes the block's marks as one vector of bytes,
// for pixels at.. on. Returns how many pixels it did: a whole number of blocks.
template <class Ops, class Sink>
std::size_t MarkRunWith(std::size_t count, std::int32_t level, std::uint32_t state, Sink sink)
{
    constexpr std::size_t lanes = Ops::kLanes;
    constexpr std::size_t block = 4 * lanes;
    if (count < block)
        return 0;
    std::uint32_t first[block];
    for (std::size_t i = 0; i < block; ++i) {
        state = state * CNoiseGenerator::kMultiplier + CNoiseGenerator::kIncrement;
        first[i] = state;
    }
    std::uint32_t ordered[4][lanes];
    for (std::size_t v = 0; v < 4; ++v) {
        for (std::size_t j = 0; j < lanes; ++j)
            ordered[v][j] = first[MarkPosition(v, j)];
    }
    // Four named vectors, not an array: kept in registers through the loop.
    auto s0 = Ops::Load(ordered[0]);
    auto s1 = Ops::Load(ordered[1]);
    auto s2 = Ops::Load(ordered[2]);
    auto s3 = Ops::Load(ordered[3]);
    constexpr CNoiseGenerator::Jump jump = CNoiseGenerator::JumpOf(block);
    const auto jumpA = Ops::Set(jump.a);
    const auto jumpC = Ops::Set(jump.c);
    const auto levels = Ops::Set16(static_cast<std::uint16_t>(level));
    const auto hundred = Opaque(Ops::Set16(100));
    std::size_t done = 0;
    for (; done + block <= count; done += block) {
        const auto marks01 = MarkWords<Ops>(DrawnValues<Ops>(s0, s1), levels, hundred);
        const auto marks23 = MarkWords<Ops>(DrawnValues<Ops>(s2, s3), levels, hundred);
        sink(done, Ops::PackSigned16(marks01, marks23));
        s0 = Ops::Add(Ops::Mul(s0, jumpA), jumpC);
        s1 = Ops::Add(Ops::Mul(s1, jumpA), jumpC);
        s2 = Ops::Add(Ops::Mul(s2, jumpA), jumpC);
        s3 = Ops::Add(Ops::Mul(s3, jumpA), jumpC);
    }
    return done;
}

// Calls Kernel<channels, depth>::Get() for the layout.
template <template <int, int> class Kernel>
auto ForLayout(int channels, int depth)
{
    if (depth == 16) {
        switch (channels) {
        case 1:
            return Kernel<1, 16>::Get();
        case 2:
            return Kernel<2, 16>::Get();
        case 3:
            return Kernel<3, 16>::Get();
        default:
            return Kernel<4, 16>::Get();
        }
    }
    switch (channels) {
    case 1:
        return Kernel<1, 8>::Get();
    case 2:
        return Kernel<2, 8>::Get();
    case 3:
        return Kernel<3, 8>::Get();
    default:
        return Kernel<4, 8>::Get();
    }
}

#if defined(__AVX2__)
// Writing samples from the marks of 32 pixels, one vector of bytes (for the AVX2 and the AVX-512
// kernels): each of the block's `pixelBytes` output vectors takes every byte's mark by a byte
// shuffle, and the mark's top bit picks the source or the noise value: white in every byte, or
// at least 0xFF in alpha.
template <int channels, int depth>
struct Layout
{
    static constexpr int kSampleBytes = depth / 8;
    static constexpr int kPixelBytes = channels * kSampleBytes;
    static constexpr bool kAlpha = channels == 2 || channels == 4;

    // Which 16 pixels (0 or 1, the low or the high lane of the marks) lane h of output vector k
    // draws from. A lane never needs both: 16 pixels end on a lane's end.
    static constexpr int Half(int k, int h) { return (32 * k + 16 * h) / (16 * kPixelBytes); }

    using Bytes = std::array<std::uint8_t, 32>;
    // For output vector k, the pixel of every byte, counted within the 16 its lane's shuffle
    // reads.
    static constexpr std::array<Bytes, kPixelBytes> MakeIndex()
    {
        std::array<Bytes, kPixelBytes> index{};
        for (int k = 0; k < kPixelBytes; ++k) {
            for (int j = 0; j < 32; ++j)
                index[k][j] = static_cast<std::uint8_t>((32 * k + j) / kPixelBytes - 16 * Half(k, j / 16));
        }
        return index;
    }
    // For output vector k, 0xFF in every byte of an alpha sample.
    static constexpr std::array<Bytes, kPixelBytes> MakeAlpha()
    {
        std::array<Bytes, kPixelBytes> alpha{};
        for (int k = 0; k < kPixelBytes; ++k) {
            for (int j = 0; j < 32; ++j)
                alpha[k][j] = kAlpha && (32 * k + j) % kPixelBytes >= kPixelBytes - kSampleBytes ? 0xFF : 0;
        }
        return alpha;
    }
    static constexpr std::array<Bytes, kPixelBytes> kIndex = MakeIndex();
    static constexpr std::array<Bytes, kPixelBytes> kAlphaBytes = MakeAlpha();
};

[[gnu::always_inline]] inline __m256i LoadVector(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

template <int channels, int depth, int k>
[[gnu::always_inline]] inline void PutVector(__m256i block, const std::uint8_t* source, std::uint8_t* shown)
{
    using L = Layout<channels, depth>;
    __m256i marks = block;
    if constexpr (L::kPixelBytes > 1) {
        constexpr int low = L::Half(k, 0);
        constexpr int high = L::Half(k, 1);
        __m256i lanes = block;
        if constexpr (low != 0 || high != 1)
            lanes = _mm256_permute2x128_si256(block, block, low | (high << 4));
        marks = _mm256_shuffle_epi8(lanes, LoadVector(L::kIndex[k].data()));
    }
    __m256i value = _mm256_cmpeq_epi8(marks, _mm256_set1_epi32(-1));
    if constexpr (L::kAlpha)
        value = _mm256_or_si256(value, LoadVector(L::kAlphaBytes[k].data()));
    const __m256i out = _mm256_blendv_epi8(LoadVector(source + 32 * k), value, marks);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + 32 * k), out);
}

template <int channels, int depth, int... k>
[[gnu::always_inline]] inline void PutBlockOf(__m256i block, const std::uint8_t* source, std::uint8_t* shown,
                                              std::integer_sequence<int, k...>)
{
    (PutVector<channels, depth, k>(block, source, shown), ...);
}

// The 32 pixels from `source` and `shown` on.
template <int channels, int depth>
[[gnu::always_inline]] inline void PutBlock(__m256i block, const std::uint8_t* source, std::uint8_t* shown)
{
    PutBlockOf<channels, depth>(block, source, shown, std::make_integer_sequence<int, Layout<channels, depth>::kPixelBytes>());
}

template <int channels, int depth>
void ApplyMarksWide(const std::uint8_t* marks, const std::uint8_t* source, std::uint8_t* shown, std::size_t count)
{
    constexpr std::size_t pixel = Layout<channels, depth>::kPixelBytes;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
        PutBlock<channels, depth>(LoadVector(marks + i), source + i * pixel, shown + i * pixel);
    if (i < count)
        SampleNoisePortable(channels, depth).apply(marks + i, source + i * pixel, shown + i * pixel, count - i);
}
#endif

}  // namespace
