#pragma once
// The median networks of the fast filter, written once over a small set of lane operations so
// that each instruction set instantiates them in its own translation unit. Every byte lane is
// one channel of one pixel; all values are 0..255, so unsigned byte order equals the signed
// 16-bit order of the plain filter, and a median is the same value whichever way it is found.
//
// Included only by the kernel sources. Everything here has internal linkage, so a kernel built
// for a wider instruction set can never stand in for a narrower one at link time.

#include "quelmar/filter/MedianRows.h"

#include <cstdint>
#include <cstring>

namespace {

// Middle of three: 4 min/max.
template <class Ops>
inline typename Ops::Vector Median3(typename Ops::Vector a, typename Ops::Vector b, typename Ops::Vector c)
{
    return Ops::Max(Ops::Min(a, b), Ops::Min(Ops::Max(a, b), c));
}

// Middle of five. Of a..d, the larger of the two pair minima and the smaller of the two pair
// maxima are the middle two (the overall minimum and maximum of a..d drop out); dropping one
// value below and one above the median keeps it, so the median of five is the middle of those
// two and e.
template <class Ops>
inline typename Ops::Vector Median5(typename Ops::Vector a, typename Ops::Vector b, typename Ops::Vector c,
                                    typename Ops::Vector d, typename Ops::Vector e)
{
    const auto low = Ops::Max(Ops::Min(a, b), Ops::Min(c, d));
    const auto high = Ops::Min(Ops::Max(a, b), Ops::Max(c, d));
    return Median3<Ops>(low, high, e);
}

// Ops::kPixels output pixels from column x on.
template <class Ops>
inline void FilterBlock(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                        std::uint32_t* out, std::int32_t x)
{
    const auto z = Ops::Load(mid + x + 1);
    const auto plus = Median5<Ops>(Ops::Load(up + x + 1), Ops::Load(down + x + 1), Ops::Load(mid + x),
                                   Ops::Load(mid + x + 2), z);
    const auto diagonal = Median5<Ops>(Ops::Load(up + x), Ops::Load(up + x + 2), Ops::Load(down + x),
                                       Ops::Load(down + x + 2), z);
    Ops::Store(out, Ops::KeepAlpha(Median3<Ops>(plus, diagonal, z), z));
}

template <class Ops>
void FilterRowWith(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width)
{
    constexpr std::int32_t lanes = Ops::kPixels;
    static_assert(lanes <= kRowSlack);
    std::int32_t x = 0;
    for (; x + lanes <= width; x += lanes)
        FilterBlock<Ops>(up, mid, down, out + x, x);
    if (x == width)
        return;
    // The inputs are copies, so a last block that overlaps the previous one recomputes the same
    // values; a row narrower than one block goes through a local block.
    if (width >= lanes) {
        FilterBlock<Ops>(up, mid, down, out + width - lanes, width - lanes);
    } else {
        std::uint32_t block[lanes];
        FilterBlock<Ops>(up, mid, down, block, 0);
        std::memcpy(out, block, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
}

}  // namespace
