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

// The row to be copied next is fetched while this one is worked on, so that reading the picture
// from memory overlaps the work on the copies instead of following it. Fetched into the
// second-level cache only: fetched into the first, it would push out the copies being read.
[[gnu::always_inline]] inline void FetchAhead(const std::uint32_t* next)
{
    __builtin_prefetch(next, 0, 1);
}

// Two values in order.
template <class Ops>
struct Sorted
{
    typename Ops::Vector low;
    typename Ops::Vector high;
};

template <class Ops>
[[gnu::always_inline]] inline Sorted<Ops> Sort(typename Ops::Vector a, typename Ops::Vector b)
{
    return {Ops::Min(a, b), Ops::Max(a, b)};
}

// The filter's value for one window, as min/max only, from the window's pixels sorted in pairs:
// the columns left of, at and right of the centre each give the pair of their pixels above and
// below it, and `across` is the centre row's pair, left and right. The plus set's four
// neighbours are the centre column's pair and `across`; the diagonal set's are the left and the
// right column's pairs.
//
// With a..d four values sorted in pairs (a, b) and (c, d), max(min(a,b), min(c,d)) and
// min(max(a,b), max(c,d)) are the middle two of a..d in some order, whichever way the four are
// paired (the overall minimum and maximum drop out), and the median of five is the median of
// those two and the centre z. The median of three, m1 and m2 with z, then equals z clamped to
// [smallest, largest] of the four middle values of the two sets: if z lies in either set's
// middle range the result is z, else it lies on one side of both and the nearer of the two set
// medians is taken. Both sides are min/max networks that agree on every 0/1 input, so they
// agree on all inputs.
template <class Ops>
[[gnu::always_inline]] inline typename Ops::Vector Median(const Sorted<Ops>& left, const Sorted<Ops>& centre,
                                                          const Sorted<Ops>& right, const Sorted<Ops>& across,
                                                          typename Ops::Vector z)
{
    const auto plusA = Ops::Max(centre.low, across.low);
    const auto plusB = Ops::Min(centre.high, across.high);
    const auto diagonalA = Ops::Max(left.low, right.low);
    const auto diagonalB = Ops::Min(left.high, right.high);
    const auto low = Ops::Min(Ops::Min(plusA, plusB), Ops::Min(diagonalA, diagonalB));
    const auto high = Ops::Max(Ops::Max(plusA, plusB), Ops::Max(diagonalA, diagonalB));
    return Ops::Min(Ops::Max(z, low), high);
}

// Ops::kPixels output pixels from column x on, every neighbour loaded where it lies.
template <class Ops>
[[gnu::always_inline]] inline void FilterBlock(const std::uint32_t* up, const std::uint32_t* mid,
                                               const std::uint32_t* down, std::uint32_t* out, std::int32_t x)
{
    const auto z = Ops::Load(mid + x + 1);
    const auto median = Median<Ops>(Sort<Ops>(Ops::Load(up + x), Ops::Load(down + x)),
                                    Sort<Ops>(Ops::Load(up + x + 1), Ops::Load(down + x + 1)),
                                    Sort<Ops>(Ops::Load(up + x + 2), Ops::Load(down + x + 2)),
                                    Sort<Ops>(Ops::Load(mid + x), Ops::Load(mid + x + 2)), z);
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
        FetchAhead(next + x);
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

// The same row from aligned loads only, for instruction sets that shift a pixel in from a
// neighbouring vector in one step (Ops::Earlier, Ops::Later): a load that straddles two cache
// lines costs twice, and most of the other form's loads do. Each column pair is sorted once
// and shifted to serve as the left and the right pair of its neighbours. Element 1 of every copy
// must lie on a boundary of Ops::kPixels elements; the last block reads up to 2 * Ops::kPixels
// elements past element width, which kRowSlack covers, and writes only the row's pixels.
template <class Ops>
void FilterRowAligned(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                      std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    using Vector = typename Ops::Vector;
    constexpr std::int32_t lanes = Ops::kPixels;
    static_assert(2 * lanes <= kRowSlack + 2);
    // Element 0 of each copy, the left edge, is the only element before the first vector used.
    Sorted<Ops> before = Sort<Ops>(Ops::Broadcast(up[0]), Ops::Broadcast(down[0]));
    Vector midBefore = Ops::Broadcast(mid[0]);
    Sorted<Ops> at = Sort<Ops>(Ops::LoadAligned(up + 1), Ops::LoadAligned(down + 1));
    Vector midAt = Ops::LoadAligned(mid + 1);
    for (std::int32_t x = 0; x < width; x += lanes) {
        FetchAhead(next + x);
        const Sorted<Ops> after = Sort<Ops>(Ops::LoadAligned(up + x + lanes + 1), Ops::LoadAligned(down + x + lanes + 1));
        const Vector midAfter = Ops::LoadAligned(mid + x + lanes + 1);
        const Sorted<Ops> left{Ops::Earlier(at.low, before.low), Ops::Earlier(at.high, before.high)};
        const Sorted<Ops> right{Ops::Later(after.low, at.low), Ops::Later(after.high, at.high)};
        const Sorted<Ops> across = Sort<Ops>(Ops::Earlier(midAt, midBefore), Ops::Later(midAfter, midAt));
        const Vector median = Ops::KeepAlpha(Median<Ops>(left, at, right, across, midAt), midAt);
        if (x + lanes <= width)
            Ops::Store(out + x, median);
        else
            Ops::StoreFirst(out + x, median, width - x);
        before = at;
        at = after;
        midBefore = midAt;
        midAt = midAfter;
    }
}

}  // namespace
