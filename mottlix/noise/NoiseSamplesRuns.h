#pragma once
// Kernels of the fast corruption on samples of every layout (NoiseSamples.cpp).

#include <cstddef>
#include <cstdint>

// The pixels of a run as one byte of mark each: 0 keeps the source's pixel, 0x80 makes it
// black, 0xFF white (the top bit says whether the noise takes it).
constexpr std::uint8_t kBlackMark = 0x80;
constexpr std::uint8_t kWhiteMark = 0xFF;

// The rule for one pixel and the value r drawn for it.
inline std::uint8_t NoiseMark(int r, std::int32_t level)
{
    if (r % 100 >= level)
        return 0;
    return r % 1000 < 500 ? kBlackMark : kWhiteMark;
}

// A mark kernel marks a run as the record's corrupt kernels (NoiseRuns.h) corrupt one: one value
// drawn per pixel from the state it is given (the state before the run's first step); it
// returns how many pixels it did, a whole number of its blocks, and the rest is the caller's.
using MarkRunFn = std::size_t (*)(std::uint8_t* marks, std::size_t count, std::int32_t level, std::uint32_t state);
// An apply kernel writes `count` pixels of one layout of samples (see SampleView.h) from their
// marks: the source's pixel, or black or white in every colour channel with alpha opaque.
using ApplyMarksFn = void (*)(const std::uint8_t* marks, const std::uint8_t* source, std::uint8_t* shown, std::size_t count);
// A samples kernel does both at once for pixels one after another in memory, as many as the
// mark kernel would (the rest is the caller's), the marks never leaving registers.
using CorruptSamplesFn = std::size_t (*)(const std::uint8_t* source, std::uint8_t* shown, std::size_t count,
                                         std::int32_t level, std::uint32_t state);
// Samples are read and written at any byte address; `source` and `shown` may be the same
// pixels. The level is already limited to 0..100.

struct SampleNoiseKernel
{
    MarkRunFn mark;
    ApplyMarksFn apply;
    CorruptSamplesFn corrupt;
};

// The kernels for a layout of 1 to 4 channels of 8 or 16 bits.
SampleNoiseKernel SampleNoisePortable(int channels, int depth);
#if defined(__SSE2__)
SampleNoiseKernel SampleNoiseSse2(int channels, int depth);
#endif
#if defined(MOTTLIX_NOISE_AVX2)
SampleNoiseKernel SampleNoiseAvx2(int channels, int depth);
#endif
#if defined(MOTTLIX_NOISE_AVX512)
SampleNoiseKernel SampleNoiseAvx512(int channels, int depth);
#endif
