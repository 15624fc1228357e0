#pragma once
// Row kernels of the fast filter on samples of every layout (MedianSamples.cpp): the windows of
// MedianRows.h over rows of `channels` samples a pixel, 8 or 16 bits each (see SampleView.h).
// A copy holds the row with its first pixel repeated before it and its last after it; the
// row's first sample lies on a 64-byte boundary, and a kernel may read the kSampleRowFront
// bytes before that sample and up to kSampleRowSlack bytes past the copy's end. Pointers are to
// bytes: a picture's rows need not be aligned to its samples. For 4 channels of 8 bits the
// copies are exactly those the record's kernels take.

#include "quelmar/filter/MedianRows.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kSampleRowSlack = kRowSlack * sizeof(std::uint32_t);
constexpr std::size_t kSampleRowFront = 64;

struct SampleRowKernel
{
    // The copy of a row of `width` pixels, starting at the repeated first pixel.
    void (*copy)(std::uint8_t* copy, const std::uint8_t* row, std::int32_t width);
    // One output row from the copies of the rows above, at and below it; alpha stays as it is.
    void (*filter)(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
                   std::int32_t width, const std::uint8_t* next);
};

// The kernel for a layout of 1 to 4 channels of 8 or 16 bits.
SampleRowKernel SampleRowsPortable(int channels, int depth);
#if defined(__SSE2__)
SampleRowKernel SampleRowsSse2(int channels, int depth);
#endif
#if defined(QUELMAR_FILTER_AVX2)
SampleRowKernel SampleRowsAvx2(int channels, int depth);
#endif
#if defined(QUELMAR_FILTER_AVX512)
SampleRowKernel SampleRowsAvx512(int channels, int depth);
#endif
