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

// The filter's value for one window, as min/max only. With a..d the four neighbours of a set,
// max(min(a,b), min(c,d)) and min(max(a,b), max(c,d)) are the middle two of a..d in some order
// (the overall minimum and maximum of a..d drop out), and the median of five is the median of
// those two and the centre z. The median of three, m1 and m2 with z, then equals z clamped to
// [smallest, largest] of the four middle values of the two sets: if z lies in either set's
// middle range the result is z, else it lies on one side of both and the nearer of the two
// set medians is taken. Both sides are min/max networks that agree on every 0/1 input, so they
// agree on all inputs.
template <class Ops>
[[gnu::always_inline]] inline typename Ops::Vector Window(typename Ops::Vector up, typename Ops::Vector down,
                                                          typename Ops::Vector left, typename Ops::Vector right,
                                                          typename Ops::Vector upLeft, typename Ops::Vector upRight,
                                                          typename Ops::Vector downLeft,
                                                          typename Ops::Vector downRight, typename Ops::Vector z)
{
    const auto plusA = Ops::Max(Ops::Min(up, down), Ops::Min(left, right));
    const auto plusB = Ops::Min(Ops::Max(up, down), Ops::Max(left, right));
    const auto diagonalA = Ops::Max(Ops::Min(upLeft, upRight), Ops::Min(downLeft, downRight));
    const auto diagonalB = Ops::Min(Ops::Max(upLeft, upRight), Ops::Max(downLeft, downRight));
    const auto low = Ops::Min(Ops::Min(plusA, plusB), Ops::Min(diagonalA, diagonalB));
    const auto high = Ops::Max(Ops::Max(plusA, plusB), Ops::Max(diagonalA, diagonalB));
    return Ops::Min(Ops::Max(z, low), high);
}

// Ops::kPixels output pixels from column x on.
template <class Ops>
[[gnu::always_inline]] inline void FilterBlock(const std::uint32_t* up, const std::uint32_t* mid,
                                               const std::uint32_t* down, std::uint32_t* out, std::int32_t x)
{
    const auto z = Ops::Load(mid + x + 1);
    const auto median = Window<Ops>(Ops::Load(up + x + 1), Ops::Load(down + x + 1), Ops::Load(mid + x),
                                    Ops::Load(mid + x + 2), Ops::Load(up + x), Ops::Load(up + x + 2),
                                    Ops::Load(down + x), Ops::Load(down + x + 2), z);
    Ops::Store(out, Ops::KeepAlpha(median, z));
}

template <class Ops>
void FilterRowWith(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    constexpr std::int32_t lanes = Ops::kPixels;
    static_assert(lanes <= kRowSlack);
    std::int32_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        // The row to be copied next is fetched while this one is worked on.
        __builtin_prefetch(next + x);
        FilterBlock<Ops>(up, mid, down, out + x, x);
    }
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
