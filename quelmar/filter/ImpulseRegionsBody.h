#pragma once
// The body of every detection kernel. Each kernel's file includes it once and is compiled for its
// own instruction set; the loops are straight loops over bytes, so that the compiler turns them
// into that set's vectors, and exact, so that every kernel marks alike.

#include "quelmar/filter/ImpulseRegions.h"
#include "quelmar/filter/WindowSum.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace impulse_regions {

// How many steps a region reaches from its seeds.
constexpr std::int32_t kRegionReach = 4;
// The half sides of the seed window and of the heavy-noise window; the latter's regions reach
// as far again around it.
constexpr std::int32_t kSeedReach = 2;
constexpr std::int32_t kWholeReach = 4;
static_assert(kMarkReach == kRegionReach + 2 * kWholeReach);
static_assert(ImpulseScratch::kPad >= kWholeReach);

}  // namespace impulse_regions

namespace {

using namespace impulse_regions;

// Row y's samples near black and near white (within each extreme's bounds) as 0 or 1, in one
// pass over the row.
template <class Sample>
void FlagRow(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y, std::uint8_t* __restrict black,
             std::uint8_t* __restrict white)
{
    const Sample* __restrict row = plane.Row<Sample>(y);
    // One unsigned comparison for both bounds of each, so that the loop is vectorised.
    const auto blackFrom = static_cast<Sample>(bounds.low[0]);
    const auto blackSpan = static_cast<Sample>(bounds.high[0] - bounds.low[0]);
    const auto whiteFrom = static_cast<Sample>(bounds.low[1]);
    const auto whiteSpan = static_cast<Sample>(bounds.high[1] - bounds.low[1]);
    for (std::int32_t x = 0; x < plane.width; ++x) {
        black[x] = static_cast<std::uint8_t>(static_cast<Sample>(row[x] - blackFrom) <= blackSpan);
        white[x] = static_cast<std::uint8_t>(static_cast<Sample>(row[x] - whiteFrom) <= whiteSpan);
    }
}

// Each column's count of `flags` over the rows so far, as bytes, into `total`, the columns
// cleared: called at least every 255 rows.
void FlushColumns(std::uint8_t* __restrict columns, std::int32_t width, std::uint64_t& total)
{
    std::uint64_t sum = 0;
    for (std::int32_t x = 0; x < width; ++x) {
        sum += columns[x];
        columns[x] = 0;
    }
    total += sum;
}

// One extreme's counts in row y, added to each column's, from the flags of the rows above,
// at and below it (a 0 beyond both ends).
template <class Sample>
void CountRow(const Sample* __restrict values, Sample extreme, const std::uint8_t* __restrict up,
              const std::uint8_t* __restrict cur, const std::uint8_t* __restrict down, std::uint8_t* __restrict candidates,
              std::uint8_t* __restrict isolated, std::uint8_t* __restrict inside, std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x) {
        const auto at = static_cast<std::uint8_t>(values[x] == extreme);
        const auto beside = static_cast<std::uint8_t>(up[x] + down[x] + cur[x - 1] + cur[x + 1]);
        const auto around = static_cast<std::uint8_t>(beside + up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]);
        candidates[x] = static_cast<std::uint8_t>(candidates[x] + at);
        isolated[x] = static_cast<std::uint8_t>(isolated[x] + (at & static_cast<std::uint8_t>(beside == 0)));
        inside[x] = static_cast<std::uint8_t>(inside[x] + (at & static_cast<std::uint8_t>(around == 8)));
    }
}

// Rows of bytes of the scratch standing for picture rows from `first` on, kPad bytes before
// and after each, which nothing writes: they stay 0.
class CByteRows
{
public:
    static constexpr std::int32_t kPad = ImpulseScratch::kPad;

    CByteRows(std::uint8_t* rows, std::int32_t first, std::int32_t width) : m_rows(rows), m_first(first), m_stride(width + 2 * kPad) {}
    std::uint8_t* operator[](std::int32_t y) const { return m_rows + static_cast<std::ptrdiff_t>(y - m_first) * m_stride + kPad; }

private:
    std::uint8_t* m_rows;
    std::int32_t m_first;
    std::ptrdiff_t m_stride;
};

template <class Sample>
ExtremeCounts CountExtremesOf(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1, std::int32_t step,
                              ImpulseScratch& scratch)
{
    const std::int32_t w = plane.width;
    const std::int32_t h = plane.height;
    // For each extreme, three rows of flags (above, this one, below), each with a 0 at both
    // ends (the scratch rows' padding, which nothing writes), and the counts of each column as
    // bytes, summed every 255 rows at most, so that the loop over a row adds bytes and never
    // widens them. Both extremes a row at a time: the row's samples are read from memory once.
    const CByteRows scratchRows(scratch.bytes.data(), 0, w);
    const auto column = [&](int k) { return scratchRows[6 + k]; };
    static_assert(12 <= 2 * kMarkReach + 3, "the rows fit in an area");
    for (int k = 0; k < 6; ++k)
        std::fill(column(k), column(k) + w, std::uint8_t{0});
    constexpr std::int32_t kByteRows = 255;
    ExtremeCounts counts;
    std::uint8_t* rows[2][3];
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 3; ++k)
            rows[e][k] = scratchRows[3 * e + k];
    const auto flag = [&](std::int32_t y, int k) {
        if (y >= 0 && y < h)
            FlagRow<Sample>(plane, bounds, y, rows[0][k], rows[1][k]);
        else
            for (int e = 0; e < 2; ++e)
                std::fill(rows[e][k], rows[e][k] + w, std::uint8_t{0});
    };
    std::int32_t counted = 0;
    std::int32_t centre = -2;  // the row whose flags are rows[.][1]
    for (std::int32_t y = (y0 + step - 1) / step * step; y < y1; y += step) {
        if (y == centre + 1) {
            for (int e = 0; e < 2; ++e)
                std::rotate(rows[e], rows[e] + 1, rows[e] + 3);
        } else {
            flag(y - 1, 0);
            flag(y, 1);
        }
        flag(y + 1, 2);
        centre = y;
        const Sample* values = plane.Row<Sample>(y);
        ++counted;
        for (int e = 0; e < 2; ++e) {
            std::uint8_t* candidates = column(3 * e);
            std::uint8_t* isolated = column(3 * e + 1);
            std::uint8_t* inside = column(3 * e + 2);
            CountRow<Sample>(values, static_cast<Sample>(e == 0 ? 0 : plane.top), rows[e][0], rows[e][1], rows[e][2], candidates, isolated,
                             inside, w);
            if (counted % kByteRows == 0 || y + step >= y1) {
                FlushColumns(candidates, w, counts.candidates[e]);
                FlushColumns(isolated, w, counts.isolated[e]);
                FlushColumns(inside, w, counts.inside[e]);
            }
        }
    }
    counts.samples = static_cast<std::uint64_t>(counted) * static_cast<std::uint64_t>(w);
    return counts;
}

ExtremeCounts CountExtremesBody(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1, std::int32_t step,
                                ImpulseScratch& scratch)
{
    return WithSampleType(plane, [&](auto sample) { return CountExtremesOf<decltype(sample)>(plane, bounds, y0, y1, step, scratch); });
}

// Adds a row of flags to a window's column sums, takes one away, or both: whole numbers below
// 256.
void AddRow(std::uint8_t* __restrict sums, const std::uint8_t* __restrict flags, std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x)
        sums[x] = static_cast<std::uint8_t>(sums[x] + flags[x]);
}
void TakeRow(std::uint8_t* __restrict sums, const std::uint8_t* __restrict flags, std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x)
        sums[x] = static_cast<std::uint8_t>(sums[x] - flags[x]);
}
void AddAndTakeRows(std::uint8_t* __restrict sums, const std::uint8_t* __restrict added, const std::uint8_t* __restrict taken,
                    std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x)
        sums[x] = static_cast<std::uint8_t>(sums[x] + added[x] - taken[x]);
}

// The column sums of a window `reach` rows above and below a row: At(y) makes them row y's,
// sliding them down a row in one pass when they were the row above's. Rows outside
// [first, end) count as empty.
class CWindowColumns
{
public:
    CWindowColumns(std::uint8_t* sums, const CByteRows& flags, std::int32_t width, std::int32_t first, std::int32_t end, std::int32_t reach)
        : m_sums(sums), m_flags(flags), m_width(width), m_first(first), m_end(end), m_reach(reach)
    {
    }

    const std::uint8_t* At(std::int32_t y)
    {
        if (y != m_row + 1) {
            std::fill(m_sums, m_sums + m_width, std::uint8_t{0});
            for (std::int32_t sy = y - m_reach; sy <= y + m_reach; ++sy)
                if (Inside(sy))
                    AddRow(m_sums, m_flags[sy], m_width);
        } else {
            const bool added = Inside(y + m_reach);
            const bool taken = Inside(y - 1 - m_reach);
            if (added && taken)
                AddAndTakeRows(m_sums, m_flags[y + m_reach], m_flags[y - 1 - m_reach], m_width);
            else if (added)
                AddRow(m_sums, m_flags[y + m_reach], m_width);
            else if (taken)
                TakeRow(m_sums, m_flags[y - 1 - m_reach], m_width);
        }
        m_row = y;
        return m_sums;
    }

private:
    bool Inside(std::int32_t y) const { return y >= m_first && y < m_end; }

    std::uint8_t* m_sums;
    CByteRows m_flags;
    std::int32_t m_width, m_first, m_end, m_reach;
    std::int32_t m_row = -2;
};

// Whether any of the 2 x kReach + 1 column sums around x is not 0.
template <std::int32_t kReach>
inline bool WindowAny(const std::uint8_t* __restrict sums, std::int32_t x)
{
    std::uint8_t any = 0;
    for (std::int32_t k = -kReach; k <= kReach; ++k)
        any = static_cast<std::uint8_t>(any | sums[x + k]);
    return any != 0;
}

// Rows [g0, g1) of `region`: the samples near the extreme whose 5x5 window holds at least
// `seed` of them.
void SeedRegions(const CByteRows& flags, std::uint32_t seed, std::int32_t g0, std::int32_t g1, std::int32_t width, std::int32_t height,
                 std::uint8_t* column, const CByteRows& region)
{
    const auto least = static_cast<std::uint8_t>(std::min<std::uint32_t>(seed, 255));
    CWindowColumns window(column, flags, width, 0, height, kSeedReach);
    for (std::int32_t y = g0; y < g1; ++y) {
        const std::uint8_t* __restrict sums = window.At(y);
        const std::uint8_t* __restrict centre = flags[y];
        std::uint8_t* __restrict out = region[y];
        for (std::int32_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(centre[x] & (WindowSum<kSeedReach>(sums, x) >= least));
    }
}

// Whether a row of bytes holds any but 0; whether it holds no 0.
inline bool AnyOf(const std::uint8_t* __restrict row, std::int32_t width)
{
    std::uint8_t any = 0;
    for (std::int32_t x = 0; x < width; ++x)
        any = static_cast<std::uint8_t>(any | row[x]);
    return any != 0;
}
inline bool NoneZero(const std::uint8_t* __restrict row, std::int32_t width)
{
    std::uint8_t all = 1;
    for (std::int32_t x = 0; x < width; ++x)
        all = static_cast<std::uint8_t>(all & static_cast<std::uint8_t>(row[x] != 0));
    return all != 0;
}

// Heavy noise: rows [w0, w1) of `cleanFree`: whether the 9x9 window around a sample holds no
// clean sample (one away from both extremes). The same for both extremes: made once. Whether
// row y holds any such window into freeRows[y - w0]; a row that holds none is left unwritten:
// under random noise, most rows (81 impulses in a window are rare) and every row where each
// column of the window holds a clean sample. Such a row's `inside` is cleared here, once for
// both extremes: it holds no window for either.
void FindCleanFree(const CByteRows& clean, std::int32_t w0, std::int32_t w1, std::int32_t width, std::int32_t height, std::uint8_t* column,
                   const CByteRows& cleanFree, std::uint8_t* freeRows, const CByteRows& inside)
{
    CWindowColumns window(column, clean, width, 0, height, kWholeReach);
    for (std::int32_t y = w0; y < w1; ++y) {
        const std::uint8_t* __restrict sums = window.At(y);
        std::uint8_t any = 0;
        if (!NoneZero(sums, width)) {
            std::uint8_t* __restrict out = cleanFree[y];
            for (std::int32_t x = 0; x < width; ++x) {
                out[x] = static_cast<std::uint8_t>(!WindowAny<kWholeReach>(sums, x));
                any = static_cast<std::uint8_t>(any | out[x]);
            }
        }
        freeRows[y - w0] = static_cast<std::uint8_t>(any != 0);
        if (any == 0)
            std::fill(inside[y], inside[y] + width, std::uint8_t{0});
    }
}

// Heavy noise: marks in `inside` (rows [w0, w1)) the clean-free 9x9 windows with at least
// `whole` samples near the extreme, then adds to rows [g0, g1) of `region` every sample near
// the extreme in one of them. Rows without a clean-free window (freeRows and their `inside`,
// as FindCleanFree leaves them) have none; rows with none within reach of them add nothing.
// insideRows: a byte for each of rows [w0, w1).
void AddWholeRegions(const CByteRows& flags, const CByteRows& cleanFree, const std::uint8_t* freeRows, std::uint32_t whole, std::int32_t g0,
                     std::int32_t g1, std::int32_t w0, std::int32_t w1, std::int32_t width, std::int32_t height, std::uint8_t* column,
                     const CByteRows& inside, std::uint8_t* insideRows, const CByteRows& region)
{
    const auto least = static_cast<std::uint8_t>(std::min<std::uint32_t>(whole, 255));
    CWindowColumns nearWindow(column, flags, width, 0, height, kWholeReach);
    for (std::int32_t y = w0; y < w1; ++y) {
        insideRows[y - w0] = 0;
        if (freeRows[y - w0] == 0)
            continue;
        std::uint8_t* __restrict out = inside[y];
        const std::uint8_t* __restrict nearSums = nearWindow.At(y);
        const std::uint8_t* __restrict free = cleanFree[y];
        std::uint8_t any = 0;
        for (std::int32_t x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>((WindowSum<kWholeReach>(nearSums, x) >= least) & free[x]);
            any = static_cast<std::uint8_t>(any | out[x]);
        }
        insideRows[y - w0] = static_cast<std::uint8_t>(any != 0);
    }
    // How many of the windows placed on the rows around each sample's column hold it.
    CWindowColumns cover(column, inside, width, w0, w1, kWholeReach);
    for (std::int32_t y = g0; y < g1; ++y) {
        std::uint8_t held = 0;
        for (std::int32_t sy = std::max(w0, y - kWholeReach); sy <= std::min(w1 - 1, y + kWholeReach); ++sy)
            held = static_cast<std::uint8_t>(held | insideRows[sy - w0]);
        if (held == 0)
            continue;
        const std::uint8_t* __restrict any = cover.At(y);
        const std::uint8_t* __restrict centre = flags[y];
        std::uint8_t* __restrict out = region[y];
        for (std::int32_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(out[x] | (centre[x] & static_cast<std::uint8_t>(WindowAny<kWholeReach>(any, x))));
    }
}

// Growth, each step from the last one's regions alone, so that no row's result depends on where
// the rows are split: the rows nearest g0 and g1 may fall short (their neighbours outside were
// not grown), by a row a step at most. Each step runs a row behind the one before, in rings of
// three rows (`rings`, its row 0 all zeros), so that what it reads is still in the cache, and a
// row with no region around it is the row of zeros, not grown: most rows of most pictures.
// take(y, grown) is given rows [y0, y1) of the grown regions in turn.
template <class Take>
void GrowRegions(const CByteRows& flags, const CByteRows& seeds, std::int32_t g0, std::int32_t g1, std::int32_t y0, std::int32_t y1,
                 std::int32_t width, const CByteRows& rings, const Take& take)
{
    // Each step's last three rows: where they are (a row of the rings, or the zeros).
    std::uint8_t* zero = rings[0];
    std::uint8_t* rows[kRegionReach + 1][3];
    for (auto& step : rows)
        std::fill(step, step + 3, zero);
    const auto row = [&](std::int32_t step, std::int32_t y) { return y < g0 || y >= g1 ? zero : rows[step][y % 3]; };
    // Step k grows row t - k from the rows around it of step k - 1, the lowest of which step
    // k - 1 has just grown.
    for (std::int32_t t = g0; t < g1 + kRegionReach; ++t) {
        if (t < g1)
            rows[0][t % 3] = AnyOf(seeds[t], width) ? seeds[t] : zero;
        for (std::int32_t step = 1; step <= kRegionReach; ++step) {
            const std::int32_t y = t - step;
            if (y < g0 || y >= g1 || (step == kRegionReach && (y < y0 || y >= y1)))
                continue;
            const std::uint8_t* __restrict up = row(step - 1, y - 1);
            const std::uint8_t* __restrict cur = row(step - 1, y);
            const std::uint8_t* __restrict down = row(step - 1, y + 1);
            std::uint8_t*& grown = rows[step][y % 3];
            grown = zero;
            if (up != zero || cur != zero || down != zero) {
                const std::uint8_t* __restrict centre = flags[y];
                std::uint8_t* __restrict out = rings[1 + 3 * (step - 1) + y % 3];
                std::uint8_t any = 0;
                for (std::int32_t x = 0; x < width; ++x) {
                    out[x] = static_cast<std::uint8_t>(centre[x] & (cur[x] | cur[x - 1] | cur[x + 1] | up[x] | down[x]));
                    any = static_cast<std::uint8_t>(any | out[x]);
                }
                if (any != 0)
                    grown = out;
            }
            if (step == kRegionReach)
                take(y, grown);
        }
    }
}

template <class Sample>
bool MarkImpulsesOf(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1, std::uint8_t* noisy,
                    ImpulseScratch& scratch)
{
    const std::int32_t w = plane.width;
    const std::int32_t h = plane.height;
    // The rows the regions are grown in; the rows the heavy-noise windows are placed on (none
    // when neither extreme uses them); the rows whose flags are read.
    const bool heavy = rules.whole[0] > 0 || rules.whole[1] > 0;
    const std::int32_t wholeReach = heavy ? kWholeReach : 0;
    const std::int32_t g0 = std::max(0, y0 - kRegionReach);
    const std::int32_t g1 = std::min(h, y1 + kRegionReach);
    const std::int32_t w0 = std::max(0, g0 - wholeReach);
    const std::int32_t w1 = std::min(h, g1 + wholeReach);
    const std::int32_t n0 = std::max(0, w0 - std::max(kSeedReach, wholeReach));
    const std::int32_t n1 = std::min(h, w1 + std::max(kSeedReach, wholeReach));
    // The scratch's areas, each for as many rows as a band and all it reads around it.
    const auto area = [&](int k) { return scratch.bytes.data() + static_cast<std::size_t>(k) * scratch.areaBytes; };
    const CByteRows near[2] = {CByteRows(area(0), n0, w), CByteRows(area(1), n0, w)};
    const CByteRows clean(area(2), n0, w);
    for (std::int32_t y = n0; y < n1; ++y) {
        FlagRow<Sample>(plane, rules.bounds, y, near[0][y], near[1][y]);
        if (!heavy)
            continue;
        const std::uint8_t* __restrict black = near[0][y];
        const std::uint8_t* __restrict white = near[1][y];
        std::uint8_t* __restrict away = clean[y];
        for (std::int32_t x = 0; x < w; ++x)
            away[x] = static_cast<std::uint8_t>(1 - (black[x] | white[x]));
    }
    // The regions' seeds; the growth's rings, whose row 0 nothing writes: it stays 0.
    const CByteRows region(area(3), g0, w);
    const CByteRows rings(area(4), 0, w);
    static_assert(1 + 3 * kRegionReach <= 2 * kMarkReach + 3, "the rings fit in an area");
    const CByteRows inside(area(5), w0, w);
    std::uint8_t* column = CByteRows(area(6), 0, w)[0];
    const CByteRows cleanFree(area(7), w0, w);
    static_assert(ImpulseScratch::kAreas == 8);
    // A byte for each of rows [w0, w1): whether it holds a clean-free window; whether it holds
    // one with enough samples near the extreme.
    std::uint8_t* freeRows = scratch.rowBytes.data();
    std::uint8_t* insideRows = freeRows + (w1 - w0);
    if (heavy)
        FindCleanFree(clean, w0, w1, w, h, column, cleanFree, freeRows, inside);
    std::uint8_t marked = 0;
    for (int e = 0; e < 2; ++e) {
        SeedRegions(near[e], rules.seed[e], g0, g1, w, h, column, region);
        if (rules.whole[e] > 0)
            AddWholeRegions(near[e], cleanFree, freeRows, rules.whole[e], g0, g1, w0, w1, w, h, column, inside, insideRows, region);
        const auto extreme = static_cast<Sample>(e == 0 ? 0 : plane.top);
        GrowRegions(near[e], region, g0, g1, y0, y1, w, rings, [&](std::int32_t y, const std::uint8_t* __restrict kept) {
            const Sample* __restrict values = plane.Row<Sample>(y);
            std::uint8_t* __restrict marks = noisy + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint8_t any = 0;
            for (std::int32_t x = 0; x < w; ++x) {
                const auto impulse = static_cast<std::uint8_t>((values[x] == extreme) & (kept[x] == 0));
                marks[x] = static_cast<std::uint8_t>(e == 0 ? impulse : marks[x] | impulse);
                any = static_cast<std::uint8_t>(any | impulse);
            }
            marked = static_cast<std::uint8_t>(marked | any);
        });
    }
    return marked != 0;
}

bool MarkImpulsesBody(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1, std::uint8_t* noisy,
                      ImpulseScratch& scratch)
{
    return WithSampleType(plane, [&](auto sample) { return MarkImpulsesOf<decltype(sample)>(plane, rules, y0, y1, noisy, scratch); });
}

}  // namespace
