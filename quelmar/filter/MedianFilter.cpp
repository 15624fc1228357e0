#include "quelmar/filter/MedianFilter.h"

#include "quelmar/filter/MedianRows.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr std::uint64_t kMaxRequest = std::numeric_limits<std::uint32_t>::max();

// Row copies of narrow images live on the stack: 4 KiB.
constexpr std::size_t kLocalPixels = 1024;

std::uint64_t PlaneBytes(std::uint64_t width, std::uint64_t height)
{
    return width * height * sizeof(std::int16_t);
}

std::uint8_t* Bytes(CRgbaImage& image)
{
    return reinterpret_cast<std::uint8_t*>(image.m_pData);
}

// The kernel's forms as built.
constexpr KernelForms<FilterRowFn> kRowForms{
    FilterRowPortable,
#if defined(__SSE2__)
    FilterRowSse2,
#else
    nullptr,
#endif
#if defined(QUELMAR_FILTER_AVX2)
    FilterRowAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_FILTER_AVX512)
    FilterRowAvx512,
#else
    nullptr,
#endif
};

// Edge-replicated copy of one image row (see MedianRows.h).
void CopyRow(std::uint32_t* copy, const std::uint32_t* row, std::int32_t width)
{
    copy[0] = row[0];
    std::memcpy(copy + 1, row, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    copy[width + 1] = row[width - 1];
}

// Rows [first, last) of a picture, through a ring of three row copies (`ring`, `stride` pixels
// apart). The copy of row first - 1 is in the ring already; `below`, when given, is the copy of
// row last, which another band writes.
struct BandRows
{
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::size_t stride;
    FilterRowFn filterRow;

    std::uint32_t* Row(std::int32_t y) const { return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }

    void Filter(std::uint32_t* ring, std::int32_t first, std::int32_t last, const std::uint32_t* below) const
    {
        auto copyOf = [ring, this](std::int32_t y) { return ring + static_cast<std::size_t>(y % 3) * stride; };
        CopyRow(copyOf(first), Row(first), width);
        for (std::int32_t y = first; y < last; ++y) {
            const std::uint32_t* down = copyOf(y);
            if (y + 1 == last && below != nullptr) {
                down = below;
            } else if (y + 1 < height) {
                CopyRow(copyOf(y + 1), Row(y + 1), width);
                down = copyOf(y + 1);
            }
            filterRow(copyOf(y > 0 ? y - 1 : 0), copyOf(y), down, Row(y), width, Row(y + 2 < last ? y + 2 : y));
        }
    }
};

}  // namespace

bool FilterKernelAvailable(FilterKernel kernel)
{
    return kRowForms.Available(kernel);
}

bool FilterImage(CRgbaImage& image)
{
    return FilterImage(image, FilterKernel::Best, CPlaneAllocator::Default(), ThreadUse::ForPicture(image.PixelCount()));
}

bool FilterImage(CRgbaImage& image, FilterKernel kernel, CPlaneAllocator& allocator, ThreadUse threads)
{
    if (image.PixelCount() == 0)
        return true;
    const std::int32_t width = image.m_nWidth;
    const std::int32_t height = image.m_nHeight;
    // The plain form's limits hold here too, so both forms agree on every image: no working
    // plane means false, no padded plane means every channel stays as it was.
    if (PlaneBytes(width, height) > kMaxRequest)
        return false;
    if (PlaneBytes(width + 2ull, height + 2ull) > kMaxRequest)
        return true;

    // The picture is cut into bands of rows, one task each. A band keeps copies of the rows it
    // reads in a ring of three, indexed by row: the rows above and at the one being written are
    // needed as they were, and the row below is copied before that write. Its neighbours write
    // the rows just outside it, so those two are copied for every band before any band starts:
    // the one above into its ring, the one below into a fourth copy. All of it comes as one
    // block, so a refusal leaves the picture untouched; it stays far below the plain form's
    // planes at every size. Narrow rows fit a local buffer. Element 1 of each copy (the first
    // pixel) sits on a cache line boundary, as the kernels want it (see MedianRows.h).
    const std::int32_t bands = static_cast<std::int32_t>(std::min<std::uint64_t>(threads.Bands(), static_cast<std::uint64_t>(height)));
    constexpr std::size_t kLine = 64 / sizeof(std::uint32_t);
    const std::int32_t ring = height < 3 ? height : 3;
    const std::size_t copiesPerBand = bands == 1 ? static_cast<std::size_t>(ring) : 4;
    const std::size_t stride = (static_cast<std::size_t>(width) + 2 + kRowSlack + kLine - 1) / kLine * kLine;
    const std::size_t pixels = static_cast<std::size_t>(bands) * copiesPerBand * stride + kLine;
    alignas(64) std::uint32_t local[kLocalPixels];
    void* block = local;
    if (pixels > kLocalPixels) {
        block = allocator.Allocate(pixels * sizeof(std::uint32_t));
        if (block == nullptr)
            return false;
    }
    // The slack past each copy is read by the last block of a row but never used; it is
    // cleared so that no read is of undefined memory.
    std::memset(block, 0, pixels * sizeof(std::uint32_t));
    const std::size_t lead = kLine - 1 - (reinterpret_cast<std::uintptr_t>(block) / sizeof(std::uint32_t)) % kLine;
    std::uint32_t* copies = static_cast<std::uint32_t*>(block) + lead;

    const BandRows rows{image.m_pData, width, height, stride, kRowForms.For(kernel)};
    auto firstRow = [height, bands](std::int32_t band) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(height) * band / bands);
    };
    auto ringOf = [&](std::int32_t band) { return copies + static_cast<std::size_t>(band) * copiesPerBand * stride; };
    for (std::int32_t band = 1; band < bands; ++band) {
        const std::int32_t y = firstRow(band);
        CopyRow(ringOf(band) + static_cast<std::size_t>((y - 1) % 3) * stride, rows.Row(y - 1), width);
        CopyRow(ringOf(band - 1) + 3 * stride, rows.Row(y), width);
    }
    auto filterBand = [&](std::size_t band) {
        const auto b = static_cast<std::int32_t>(band);
        const std::int32_t last = b + 1 < bands ? firstRow(b + 1) : height;
        rows.Filter(ringOf(b), firstRow(b), last, b + 1 < bands ? ringOf(b) + 3 * stride : nullptr);
    };
    threads.Run(static_cast<std::size_t>(bands), filterBand);
    if (block != local)
        allocator.Free(block);
    return true;
}

// ---- The plain form ----------------------------------------------------------------------

std::int16_t SelectMedian(std::int16_t* values, int n)
{
    const int passes = (n >> 1) + 1;
    for (int i = 0; i < passes; ++i) {
        int candidate = i;
        for (int j = i + 1; j < n; ++j) {
            if (values[j] < values[candidate])
                candidate = j;
        }
        std::swap(values[i], values[candidate]);
    }
    return values[n >> 1];
}

void FilterPaddedPlane(std::int16_t* out, const std::int16_t* padded, int W, int H)
{
    if (H <= 2 || W <= 2)
        return;
    const std::size_t stride = static_cast<std::size_t>(W);
    const int w = W - 2;
    const int h = H - 2;
    std::int16_t five[5];
    std::int16_t three[3];
    for (int r = 0; r < h; ++r) {
        const std::int16_t* above = padded + static_cast<std::size_t>(r) * stride;
        const std::int16_t* at = above + stride;
        const std::int16_t* below = at + stride;
        std::int16_t* outRow = out + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
        for (int c = 0; c < w; ++c) {
            const std::int16_t z = at[c + 1];
            five[0] = above[c + 1];
            five[1] = at[c];
            five[2] = z;
            five[3] = at[c + 2];
            five[4] = below[c + 1];
            const std::int16_t m1 = SelectMedian(five, 5);
            five[0] = above[c];
            five[1] = above[c + 2];
            five[2] = z;
            five[3] = below[c];
            five[4] = below[c + 2];
            const std::int16_t m2 = SelectMedian(five, 5);
            three[0] = m1;
            three[1] = m2;
            three[2] = z;
            outRow[c] = SelectMedian(three, 3);
        }
    }
}

void FilterPlane(std::int16_t* plane, int w, int h, CPlaneAllocator& allocator)
{
    if (plane == nullptr || w < 1 || h < 1)
        return;
    const std::size_t W = static_cast<std::size_t>(w) + 2;
    const std::size_t H = static_cast<std::size_t>(h) + 2;
    auto* padded = static_cast<std::int16_t*>(allocator.Allocate(PlaneBytes(W, H)));
    if (padded == nullptr)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(std::int16_t);
    for (std::size_t r = 0; r < static_cast<std::size_t>(h); ++r) {
        const std::int16_t* from = plane + r * static_cast<std::size_t>(w);
        std::int16_t* to = padded + (r + 1) * W;
        std::memcpy(to + 1, from, rowBytes);
        to[0] = from[0];
        to[w + 1] = from[w - 1];
    }
    std::memcpy(padded, padded + W, W * sizeof(std::int16_t));
    std::memcpy(padded + (H - 1) * W, padded + (H - 2) * W, W * sizeof(std::int16_t));
    FilterPaddedPlane(plane, padded, static_cast<int>(W), static_cast<int>(H));
    allocator.Free(padded);
}

void StoreChannel(CRgbaImage& image, const std::int16_t* plane, int k)
{
    const std::uint64_t count = image.PixelCount();
    if (count == 0)
        return;
    std::uint8_t* bytes = Bytes(image) + k;
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[4 * i] = static_cast<std::uint8_t>(plane[i]);
}

bool FilterImageReference(CRgbaImage& image, CPlaneAllocator& allocator)
{
    const std::uint64_t count = image.PixelCount();
    const int w = count == 0 ? 0 : image.m_nWidth;
    const int h = count == 0 ? 0 : image.m_nHeight;
    auto* plane = static_cast<std::int16_t*>(allocator.Allocate(PlaneBytes(count, 1)));
    if (plane == nullptr)
        return false;
    for (int k = 0; k < 3; ++k) {
        for (std::uint64_t i = 0; i < count; ++i)
            plane[i] = Bytes(image)[4 * i + k];
        FilterPlane(plane, w, h, allocator);
        StoreChannel(image, plane, k);
    }
    allocator.Free(plane);
    return true;
}
