#include "quelmar/filter/MedianSamples.h"

#include "quelmar/filter/MedianSamplesRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kMaxRequest = std::numeric_limits<std::uint32_t>::max();

// Row copies of narrow pictures live on the stack.
constexpr std::size_t kLocalBytes = 4096;
constexpr std::size_t kLine = 64;

// The kernel's forms as built.
constexpr KernelForms<SampleRowKernel (*)(int, int)> kRowForms{
    SampleRowsPortable,
#if defined(__SSE2__)
    SampleRowsSse2,
#else
    nullptr,
#endif
#if defined(QUELMAR_FILTER_AVX2)
    SampleRowsAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_FILTER_AVX512)
    SampleRowsAvx512,
#else
    nullptr,
#endif
};

SampleRowKernel RowKernel(FilterKernel kernel, int channels, int depth)
{
    return kRowForms.For(kernel)(channels, depth);
}

std::uint64_t PlaneBytes(std::uint64_t width, std::uint64_t height)
{
    return width * height * sizeof(std::int16_t);
}

// Rows [first, last) of a picture through a ring of three row copies, as FilterImage's bands
// do (see MedianFilter.cpp): the copy of row first - 1 is in the ring already, and `below`,
// when given, is the copy of row last, which another band writes. Rows are copied from
// `source` and written to `target`, which may be the same picture.
struct SampleBands
{
    const SampleView& source;
    const SampleView& target;
    std::size_t copyBytes;  // from one copy to the next
    SampleRowKernel kernel;

    const std::uint8_t* Row(std::int32_t y) const { return source.data + static_cast<std::size_t>(y) * source.stride; }
    std::uint8_t* Out(std::int32_t y) const { return target.data + static_cast<std::size_t>(y) * target.stride; }

    void Filter(std::uint8_t* ring, std::int32_t first, std::int32_t last, const std::uint8_t* below) const
    {
        auto copyOf = [ring, this](std::int32_t y) { return ring + static_cast<std::size_t>(y % 3) * copyBytes; };
        kernel.copy(copyOf(first), Row(first), source.width);
        for (std::int32_t y = first; y < last; ++y) {
            const std::uint8_t* down = copyOf(y);
            if (y + 1 == last && below != nullptr) {
                down = below;
            } else if (y + 1 < source.height) {
                kernel.copy(copyOf(y + 1), Row(y + 1), source.width);
                down = copyOf(y + 1);
            }
            kernel.filter(copyOf(y > 0 ? y - 1 : 0), copyOf(y), down, Out(y), source.width, Row(y + 2 < last ? y + 2 : y));
        }
    }
};

// A sample as the plain filter's signed 16-bit plane holds it. 16-bit samples are moved down by
// 32768, which keeps their order, and the median depends on nothing but the order.
std::int16_t ToPlane(std::uint32_t sample, int depth)
{
    return static_cast<std::int16_t>(depth == 16 ? static_cast<std::int32_t>(sample) - 32768 : static_cast<std::int32_t>(sample));
}

std::uint32_t FromPlane(std::int16_t value, int depth)
{
    return static_cast<std::uint32_t>(depth == 16 ? value + 32768 : value);
}

}  // namespace

bool FilterSamplesReference(const SampleView& image, CPlaneAllocator& allocator)
{
    if (!image.Valid())
        return false;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    auto* plane = static_cast<std::int16_t*>(allocator.Allocate(count * sizeof(std::int16_t)));
    if (plane == nullptr)
        return false;
    for (int c = 0; c < image.ColourChannels(); ++c) {
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x)
                plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                    ToPlane(image.Sample(x, y, c), image.depth);
        }
        FilterPlane(plane, image.width, image.height, allocator);
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x)
                image.SetSample(x, y, c,
                                FromPlane(plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)],
                                          image.depth));
        }
    }
    allocator.Free(plane);
    return true;
}

bool FilterSamples(const SampleView& image, FilterKernel kernel, CPlaneAllocator& allocator)
{
    const std::uint64_t pixels = image.Valid() ? image.PixelCount() : 0;
    return FilterSamples(image, kernel, allocator, ThreadUse::ForPicture(pixels));
}

bool FilterSamples(const SampleView& image, FilterKernel kernel, CPlaneAllocator& allocator, ThreadUse threads)
{
    return FilterSamples(image, image, kernel, allocator, threads);
}

bool FilterSamples(const SampleView& source, const SampleView& target)
{
    const std::uint64_t pixels = source.Valid() ? source.PixelCount() : 0;
    return FilterSamples(source, target, FilterKernel::Best, CPlaneAllocator::Default(), ThreadUse::ForPicture(pixels));
}

bool FilterSamples(const SampleView& source, const SampleView& target, FilterKernel kernel, CPlaneAllocator& allocator, ThreadUse threads)
{
    if (!source.Valid() || !target.Valid() || source.width != target.width || source.height != target.height ||
        source.channels != target.channels || source.depth != target.depth)
        return false;
    const bool inPlace = source.data == target.data;
    const std::int32_t width = source.width;
    const std::int32_t height = source.height;
    // The plain form's limits, so that both forms agree on every picture: no working plane
    // means false, no padded plane means every channel stays as it was.
    if (PlaneBytes(width, height) > kMaxRequest)
        return false;
    if (PlaneBytes(width + 2ull, height + 2ull) > kMaxRequest) {
        if (!inPlace) {
            for (std::int32_t y = 0; y < height; ++y)
                std::memcpy(target.data + static_cast<std::size_t>(y) * target.stride, source.data + static_cast<std::size_t>(y) * source.stride,
                            source.RowBytes());
        }
        return true;
    }

    // Bands as FilterImage cuts them: each keeps a ring of three row copies and, with more
    // than one band, a fourth for the row below it, which the next band writes; the rows just
    // outside each band are copied before any band starts. All of it is one block (narrow rows
    // fit a local one), cleared so that the slack the kernels read around a copy is defined. The
    // first sample of every copy sits on a cache line boundary.
    const std::int32_t bands = static_cast<std::int32_t>(std::min<std::uint64_t>(threads.Bands(), static_cast<std::uint64_t>(height)));
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(source.channels) * source.SampleBytes();
    const std::uint64_t copyBytes = (source.RowBytes() + 2 * pixelBytes + kSampleRowSlack + kLine - 1) / kLine * kLine;
    const std::uint64_t ring = height < 3 ? static_cast<std::uint64_t>(height) : 3;
    const std::uint64_t copiesPerBand = bands == 1 ? ring : 4;
    const std::uint64_t bytes = static_cast<std::uint64_t>(bands) * copiesPerBand * copyBytes + kSampleRowFront + kLine;
    alignas(64) std::uint8_t local[kLocalBytes];
    void* block = local;
    if (bytes > kLocalBytes) {
        block = bytes > kMaxRequest ? nullptr : allocator.Allocate(bytes);
        if (block == nullptr)
            return false;
    }
    std::memset(block, 0, static_cast<std::size_t>(bytes));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t firstSample = (start + kSampleRowFront + pixelBytes + kLine - 1) / kLine * kLine;
    std::uint8_t* copies = static_cast<std::uint8_t*>(block) + (firstSample - pixelBytes - start);

    const SampleBands rows{source, target, static_cast<std::size_t>(copyBytes), RowKernel(kernel, source.channels, source.depth)};
    auto firstRow = [height, bands](std::int32_t band) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(height) * band / bands);
    };
    auto ringOf = [&](std::int32_t band) { return copies + static_cast<std::size_t>(band) * static_cast<std::size_t>(copiesPerBand * copyBytes); };
    for (std::int32_t band = 1; band < bands; ++band) {
        const std::int32_t y = firstRow(band);
        rows.kernel.copy(ringOf(band) + static_cast<std::size_t>((y - 1) % 3) * rows.copyBytes, rows.Row(y - 1), width);
        rows.kernel.copy(ringOf(band - 1) + 3 * rows.copyBytes, rows.Row(y), width);
    }
    auto filterBand = [&](std::size_t band) {
        const auto b = static_cast<std::int32_t>(band);
        const std::int32_t last = b + 1 < bands ? firstRow(b + 1) : height;
        rows.Filter(ringOf(b), firstRow(b), last, b + 1 < bands ? ringOf(b) + 3 * rows.copyBytes : nullptr);
    };
    threads.Run(static_cast<std::size_t>(bands), filterBand);
    if (block != local)
        allocator.Free(block);
    return true;
}
