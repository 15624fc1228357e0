// The AVX2 kernels that mark runs and write samples of every layout. This file alone is compiled
// for AVX2; it runs only where the processor reports AVX2.
#include "mottlix/noise/NoiseSamplesRuns.h"

#include "mottlix/noise/NoiseSamplesLanes.h"

namespace {

struct Avx2Ops
{
    using Vector = __m256i;
    static constexpr std::size_t kLanes = 8;

    static Vector Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vector Set(std::uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    static Vector Set16(std::uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }
    static Vector Add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    static Vector Mul(Vector a, Vector b) { return _mm256_mullo_epi32(a, b); }
    template <int n>
    static Vector ShiftRightSigned(Vector a) { return _mm256_srai_epi32(a, n); }
    static Vector PackSigned32(Vector a, Vector b) { return _mm256_packs_epi32(a, b); }
    static Vector PackSigned16(Vector a, Vector b) { return _mm256_packs_epi16(a, b); }
    static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector Sub16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector MulHigh16(Vector a, Vector b) { return _mm256_mulhi_epu16(a, b); }
    static Vector MulLow16(Vector a, Vector b) { return _mm256_mullo_epi16(a, b); }
    template <int n>
    static Vector ShiftRight16(Vector a) { return _mm256_srli_epi16(a, n); }
    template <int n>
    static Vector ShiftLeft16(Vector a) { return _mm256_slli_epi16(a, n); }
    template <int n>
    static Vector ShiftRightSigned16(Vector a) { return _mm256_srai_epi16(a, n); }
    // `value` in the 16-bit lanes where a > b, else 0.
    static Vector KeepWhereGreater(Vector a, Vector b, Vector value) { return _mm256_and_si256(_mm256_cmpgt_epi16(a, b), value); }
};

// Each call to the sink stores one block's 32 byte marks at marks + at. Only whole blocks are
// marked, so count is rounded down to a multiple of 32: for count 100 it returns 96, and MarkRun
// draws the last 4 pixels one at a time.
std::size_t MarkRunAvx2(std::uint8_t* marks, std::size_t count, std::int32_t level, std::uint32_t state)
{
    return MarkRunWith<Avx2Ops>(count, level, state, [marks](std::size_t at, __m256i block) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(marks + at), block);
    });
}

template <int channels, int depth>
std::size_t CorruptSamplesAvx2(const std::uint8_t* source, std::uint8_t* shown, std::size_t count, std::int32_t level, std::uint32_t state)
{
    // The bytes of one pixel. For 4 channels at depth 16 this is 8, so one block covers 256 bytes
    // and PutBlock writes 8 vectors.
    constexpr std::size_t pixel = Layout<channels, depth>::kPixelBytes;
    return MarkRunWith<Avx2Ops>(count, level, state, [source, shown](std::size_t at, __m256i block) {
        // Prefetches as many bytes as one block covers, kFetchAhead past the block, in both
        // pictures.
        FetchAhead(source + at * pixel, shown + at * pixel, 32 * pixel);
        // Writes the block straight from source to shown with its marks, so this form needs no
        // marks buffer.
        PutBlock<channels, depth>(block, source + at * pixel, shown + at * pixel);
    });
}

template <int channels, int depth>
struct Avx2
{
    // The three forms: marks only, applying stored marks (ApplyMarksWide leaves any tail under 32
    // pixels to the portable form), and marking and writing in one pass.
    static SampleNoiseKernel Get() { return {MarkRunAvx2, ApplyMarksWide<channels, depth>, CorruptSamplesAvx2<channels, depth>}; }
};

}  // namespace

SampleNoiseKernel SampleNoiseAvx2(int channels, int depth)
{
    // ForLayout treats depth 16 as 16-bit samples and any other depth as 8-bit; a channel count
    // outside 1 to 3 gets the 4-channel kernel.
    return ForLayout<Avx2>(channels, depth);
}
