#pragma once
// The filter's row kernels for samples of every layout, written once over a small set of lane
// operations so that each instruction set instantiates them in its own translation unit, as
// MedianNetwork.h does for the record's pixels.
//
// Included only by the kernel sources. Everything here has internal linkage, so a kernel built
// for a wider instruction set can never stand in for a narrower one at link time.

#include "quelmar/filter/MedianNetwork.h"
#include "quelmar/filter/MedianSamplesRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The network of MedianNetwork.h over samples of Ops::kBytes bytes (1 or 2), Ops::kLanes of them
// a vector, loaded and stored at any byte address; a pixel's neighbours lie `channels` samples
// away. Every vector starts on a pixel, so alpha takes the same lanes in all of them.
// Ops::CopySamples may map every sample one order-keeping way into the copies (Ops::Store maps
// it back), for instruction sets that order only signed 16-bit values.

// 0xFF in each of 8 bytes that belongs to a pixel's last sample, for 2 or 4 channels.
constexpr std::uint64_t AlphaBytes(int channels, int bytes)
{
    const int pixel = channels * bytes;
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        if (i % pixel >= pixel - bytes)
            mask |= std::uint64_t{0xFF} << (8 * i);
    }
    return mask;
}

// Ops::kLanes output samples from sample s on, every neighbour loaded where it lies.
template <class Ops, int channels>
[[gnu::always_inline]] inline void FilterSampleBlock(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down,
                                                     std::uint8_t* out, std::size_t s)
{
    constexpr std::size_t c = channels;
    auto load = [s](const std::uint8_t* copy, std::size_t k) { return Ops::Load(copy + (s + k) * Ops::kBytes); };
    const auto z = load(mid, c);
    auto median = Median<Ops>(Sort<Ops>(load(up, 0), load(down, 0)), Sort<Ops>(load(up, c), load(down, c)),
                              Sort<Ops>(load(up, 2 * c), load(down, 2 * c)), Sort<Ops>(load(mid, 0), load(mid, 2 * c)), z);
    if constexpr (channels == 2 || channels == 4)
        median = Ops::template KeepAlpha<AlphaBytes(channels, static_cast<int>(Ops::kBytes))>(median, z);
    Ops::Store(out, median);
}

template <class Ops, int channels>
void FilterSampleRowWith(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
                         std::int32_t width, const std::uint8_t* next)
{
    constexpr std::size_t lanes = Ops::kLanes;
    constexpr std::size_t bytes = Ops::kBytes;
    static_assert(lanes * bytes <= kSampleRowSlack && lanes % 4 == 0);
    const std::size_t n = static_cast<std::size_t>(width) * channels;
    // As in FilterRowWith, a last block that overlaps the previous one, or a row narrower than
    // a block through a local block; a vector is a whole number of pixels, so the last block
    // starts on a pixel too. One block in the code serves all three, which keeps it small.
    alignas(64) std::uint8_t local[lanes * bytes];
    const bool narrow = n < lanes;
    const std::size_t last = narrow ? 0 : n - lanes;
    for (std::size_t s = 0;; s = std::min(s + lanes, last)) {
        __builtin_prefetch(next + s * bytes, 0, 1);
        FilterSampleBlock<Ops, channels>(up, mid, down, narrow ? local : out + s * bytes, s);
        if (s == last)
            break;
    }
    if (narrow)
        std::memcpy(out, local, n * bytes);
}

// The same row from aligned loads only, as FilterRowAligned does the record's: for instruction
// sets that shift a whole pixel in from a neighbouring vector in a step or two (Ops::Earlier,
// Ops::Later), where most of the other form's loads would straddle two cache lines. Each column
// pair is sorted once and shifted to serve as the left and the right pair of its neighbours.
// Reads the whole vector before a copy's first sample (of which only the repeated first pixel
// is used), and up to two vectors past the row's last sample, which kSampleRowSlack covers;
// writes only the row's samples.
template <class Ops, int channels>
void FilterSampleRowAligned(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
                            std::int32_t width, const std::uint8_t* next)
{
    using Vector = typename Ops::Vector;
    constexpr std::size_t bytes = Ops::kBytes;
    constexpr std::size_t pixel = channels * bytes;
    constexpr std::size_t vector = Ops::kLanes * bytes;
    static_assert(2 * vector <= kSampleRowSlack + pixel && vector <= kSampleRowFront);
    const std::size_t n = static_cast<std::size_t>(width) * pixel;  // bytes of the row
    const std::uint8_t* u = up + pixel;
    const std::uint8_t* m = mid + pixel;
    const std::uint8_t* d = down + pixel;
    Sorted<Ops> before = Sort<Ops>(Ops::LoadAligned(u - vector), Ops::LoadAligned(d - vector));
    Vector midBefore = Ops::LoadAligned(m - vector);
    Sorted<Ops> at = Sort<Ops>(Ops::LoadAligned(u), Ops::LoadAligned(d));
    Vector midAt = Ops::LoadAligned(m);
    for (std::size_t x = 0; x < n; x += vector) {
        __builtin_prefetch(next + x, 0, 1);
        const Sorted<Ops> after = Sort<Ops>(Ops::LoadAligned(u + x + vector), Ops::LoadAligned(d + x + vector));
        const Vector midAfter = Ops::LoadAligned(m + x + vector);
        const Sorted<Ops> left{Ops::template Earlier<pixel>(at.low, before.low), Ops::template Earlier<pixel>(at.high, before.high)};
        const Sorted<Ops> right{Ops::template Later<pixel>(after.low, at.low), Ops::template Later<pixel>(after.high, at.high)};
        const Sorted<Ops> across = Sort<Ops>(Ops::template Earlier<pixel>(midAt, midBefore), Ops::template Later<pixel>(midAfter, midAt));
        Vector median = Median<Ops>(left, at, right, across, midAt);
        if constexpr (channels == 2 || channels == 4)
            median = Ops::template KeepAlpha<AlphaBytes(channels, static_cast<int>(bytes))>(median, midAt);
        if (x + vector <= n)
            Ops::Store(out + x, median);
        else
            Ops::StoreFirst(out + x, median, n - x);
        before = at;
        at = after;
        midBefore = midAt;
        midAt = midAfter;
    }
}

template <class Ops, int channels>
void CopySampleRow(std::uint8_t* copy, const std::uint8_t* row, std::int32_t width)
{
    constexpr std::size_t pixel = channels * Ops::kBytes;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixel;
    Ops::CopySamples(copy + pixel, row, rowBytes);
    std::memcpy(copy, copy + pixel, pixel);
    std::memcpy(copy + pixel + rowBytes, copy + rowBytes, pixel);
}

// A record kernel (MedianRows.h) on the byte pointers of the sample rows: for 4 channels of 8
// bits the copies are the same.
template <FilterRowFn row>
void RecordRow(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::uint8_t* out,
               std::int32_t width, const std::uint8_t* next)
{
    row(reinterpret_cast<const std::uint32_t*>(up), reinterpret_cast<const std::uint32_t*>(mid),
        reinterpret_cast<const std::uint32_t*>(down), reinterpret_cast<std::uint32_t*>(out), width,
        reinterpret_cast<const std::uint32_t*>(next));
}

// The kernels of one instruction set: Bytes and Words are its Ops for 8 and 16 bits, `record`
// its kernel for the record's pixels; `aligned` picks FilterSampleRowAligned.
template <class Bytes, class Words, FilterRowFn record, bool aligned = false>
SampleRowKernel SampleRowsOf(int channels, int depth)
{
    auto kernel = []<class Ops, int c>() -> SampleRowKernel {
        if constexpr (aligned)
            return {CopySampleRow<Ops, c>, FilterSampleRowAligned<Ops, c>};
        else
            return {CopySampleRow<Ops, c>, FilterSampleRowWith<Ops, c>};
    };
    if (depth == 16) {
        switch (channels) {
        case 1:
            return kernel.template operator()<Words, 1>();
        case 2:
            return kernel.template operator()<Words, 2>();
        case 3:
            return kernel.template operator()<Words, 3>();
        default:
            return kernel.template operator()<Words, 4>();
        }
    }
    switch (channels) {
    case 1:
        return kernel.template operator()<Bytes, 1>();
    case 2:
        return kernel.template operator()<Bytes, 2>();
    case 3:
        return kernel.template operator()<Bytes, 3>();
    default:
        return {CopySampleRow<Bytes, 4>, RecordRow<record>};
    }
}

}  // namespace
