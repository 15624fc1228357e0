#pragma once
// The body of every detection kernel. Each kernel's file includes it once and is compiled for its
// own instruction set; the loops are straight loops over bytes, so that the compiler turns them
// into that set's vectors, and exact, so that every kernel marks alike.

#include "quelmar/filter/ImpulseRegions.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// Row y's samples within [low, high] as 0 or 1.
void FlagRow(const SamplePlane& plane, std::uint32_t low, std::uint32_t high, std::int32_t y, std::uint8_t* __restrict flags)
{
    const std::uint16_t* __restrict row = plane.values + static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width);
    // One unsigned comparison for both bounds, so that the loop is vectorised.
    const auto from = static_cast<std::uint16_t>(low);
    const auto span = static_cast<std::uint16_t>(high - low);
    for (std::int32_t x = 0; x < plane.width; ++x)
        flags[x] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(row[x] - from) <= span);
}

ExtremeCounts CountExtremesBody(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1)
{
    const std::int32_t w = plane.width;
    const std::int32_t h = plane.height;
    const auto stride = static_cast<std::size_t>(w) + 2;
    ExtremeCounts counts;
    // Three rows of flags (above, this one, below), each with a 0 at both ends.
    std::vector<std::uint8_t> flags(3 * stride, 0);
    for (int e = 0; e < 2; ++e) {
        std::uint8_t* rows[3] = {flags.data() + 1, flags.data() + 1 + stride, flags.data() + 1 + 2 * stride};
        const auto flag = [&](std::int32_t y, std::uint8_t* row) {
            if (y >= 0 && y < h)
                FlagRow(plane, bounds.low[e], bounds.high[e], y, row);
            else
                std::fill(row, row + w, std::uint8_t{0});
        };
        flag(y0 - 1, rows[0]);
        flag(y0, rows[1]);
        const auto extreme = static_cast<std::uint16_t>(e == 0 ? 0 : plane.top);
        for (std::int32_t y = y0; y < y1; ++y) {
            flag(y + 1, rows[2]);
            const std::uint8_t* __restrict up = rows[0];
            const std::uint8_t* __restrict cur = rows[1];
            const std::uint8_t* __restrict down = rows[2];
            const std::uint16_t* __restrict values = plane.values + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint32_t candidates = 0, isolated = 0, inside = 0;
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint32_t at = values[x] == extreme;
                const std::uint32_t beside = up[x] + down[x] + cur[x - 1] + cur[x + 1];
                const std::uint32_t corners = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
                candidates += at;
                isolated += at & (beside == 0);
                inside += at & (beside + corners == 8);
            }
            counts.candidates[e] += candidates;
            counts.isolated[e] += isolated;
            counts.inside[e] += inside;
            std::rotate(rows, rows + 1, rows + 3);
        }
    }
    return counts;
}

// Rows of bytes of the scratch standing for picture rows from `first` on, kPad bytes before
// and after each, which nothing writes: they stay 0.
class CByteRows
{
public:
    static constexpr std::int32_t kPad = ImpulseScratch::kPad;

    CByteRows(std::uint8_t* rows, std::int32_t first, std::int32_t width) : m_rows(rows), m_first(first), m_stride(width + 2 * kPad) {}
    std::uint8_t* operator[](std::int32_t y) const { return m_rows + static_cast<std::ptrdiff_t>(y - m_first) * m_stride + kPad; }
    void Swap(CByteRows& other) { std::swap(m_rows, other.m_rows); }

private:
    std::uint8_t* m_rows;
    std::int32_t m_first;
    std::ptrdiff_t m_stride;
};

// Adds a row of flags to a window's column sums, or takes it away: whole numbers below 256.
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

// The column sums of a window `reach` rows above and below a row, slid down a row at a time:
// Start(y), then for each row from y on, Enter(row) before its sums are read and Leave(row)
// after. Rows outside the picture count as empty.
class CWindowColumns
{
public:
    CWindowColumns(std::uint8_t* sums, const CByteRows& flags, std::int32_t width, std::int32_t height, std::int32_t reach)
        : m_sums(sums), m_flags(flags), m_width(width), m_height(height), m_reach(reach)
    {
    }
    const std::uint8_t* Sums() const { return m_sums; }

    void Start(std::int32_t y)
    {
        std::fill(m_sums, m_sums + m_width, std::uint8_t{0});
        for (std::int32_t sy = y - m_reach; sy < y + m_reach; ++sy)
            if (Inside(sy))
                AddRow(m_sums, m_flags[sy], m_width);
    }
    void Enter(std::int32_t y)
    {
        if (Inside(y + m_reach))
            AddRow(m_sums, m_flags[y + m_reach], m_width);
    }
    void Leave(std::int32_t y)
    {
        if (Inside(y - m_reach))
            TakeRow(m_sums, m_flags[y - m_reach], m_width);
    }

private:
    bool Inside(std::int32_t y) const { return y >= 0 && y < m_height; }

    std::uint8_t* m_sums;
    CByteRows m_flags;
    std::int32_t m_width, m_height, m_reach;
};

// Rows [g0, g1) of `region`: the samples near the extreme whose 5x5 window holds at least
// `seed` of them.
void SeedRegions(const CByteRows& flags, std::uint32_t seed, std::int32_t g0, std::int32_t g1, std::int32_t width, std::int32_t height,
                 std::uint8_t* column, const CByteRows& region)
{
    const auto least = static_cast<std::uint8_t>(std::min<std::uint32_t>(seed, 255));
    CWindowColumns window(column, flags, width, height, kSeedReach);
    window.Start(g0);
    for (std::int32_t y = g0; y < g1; ++y) {
        window.Enter(y);
        const std::uint8_t* __restrict sums = window.Sums();
        const std::uint8_t* __restrict centre = flags[y];
        std::uint8_t* __restrict out = region[y];
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t count = 0;
            for (std::int32_t k = -kSeedReach; k <= kSeedReach; ++k)
                count = static_cast<std::uint8_t>(count + sums[x + k]);
            out[x] = static_cast<std::uint8_t>(centre[x] & (count >= least));
        }
        window.Leave(y);
    }
}

// Heavy noise: marks in `inside` (rows [w0, w1)) the 9x9 windows with no clean sample and at
// least `whole` near the extreme, then adds to rows [g0, g1) of `region` every sample near the
// extreme in one of them.
void AddWholeRegions(const CByteRows& flags, const CByteRows& clean, std::uint32_t whole, std::int32_t g0, std::int32_t g1, std::int32_t w0,
                     std::int32_t w1, std::int32_t width, std::int32_t height, const CByteRows& sums, const CByteRows& inside,
                     const CByteRows& region)
{
    const auto least = static_cast<std::uint8_t>(std::min<std::uint32_t>(whole, 255));
    CWindowColumns nearWindow(sums[0], flags, width, height, kWholeReach);
    CWindowColumns cleanWindow(sums[1], clean, width, height, kWholeReach);
    nearWindow.Start(w0);
    cleanWindow.Start(w0);
    for (std::int32_t y = w0; y < w1; ++y) {
        nearWindow.Enter(y);
        cleanWindow.Enter(y);
        const std::uint8_t* __restrict nearSums = nearWindow.Sums();
        const std::uint8_t* __restrict cleanSums = cleanWindow.Sums();
        std::uint8_t* __restrict out = inside[y];
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t nearCount = 0, cleanCount = 0;
            for (std::int32_t k = -kWholeReach; k <= kWholeReach; ++k) {
                nearCount = static_cast<std::uint8_t>(nearCount + nearSums[x + k]);
                cleanCount = static_cast<std::uint8_t>(cleanCount | cleanSums[x + k]);
            }
            out[x] = static_cast<std::uint8_t>((nearCount >= least) & (cleanCount == 0));
        }
        nearWindow.Leave(y);
        cleanWindow.Leave(y);
    }
    std::uint8_t* __restrict any = sums[0];
    for (std::int32_t y = g0; y < g1; ++y) {
        std::fill(any, any + width, std::uint8_t{0});
        for (std::int32_t sy = std::max(w0, y - kWholeReach); sy < std::min(w1, y + kWholeReach + 1); ++sy) {
            const std::uint8_t* __restrict in = inside[sy];
            for (std::int32_t x = 0; x < width; ++x)
                any[x] = static_cast<std::uint8_t>(any[x] | in[x]);
        }
        const std::uint8_t* __restrict centre = flags[y];
        std::uint8_t* __restrict out = region[y];
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t covered = 0;
            for (std::int32_t k = -kWholeReach; k <= kWholeReach; ++k)
                covered = static_cast<std::uint8_t>(covered | any[x + k]);
            out[x] = static_cast<std::uint8_t>(out[x] | (centre[x] & covered));
        }
    }
}

// Growth, each step from the last one's regions alone, so that no row's result depends on where
// the rows are split: the rows nearest g0 and g1 may fall short (their neighbours outside were
// not grown), by a row a step at most. `region` ends as the grown regions.
void GrowRegions(const CByteRows& flags, std::int32_t g0, std::int32_t g1, std::int32_t width, CByteRows& region, CByteRows& grown)
{
    for (std::int32_t step = 0; step < kRegionReach; ++step) {
        for (std::int32_t y = g0; y < g1; ++y) {
            const std::uint8_t* __restrict up = region[y - 1];
            const std::uint8_t* __restrict cur = region[y];
            const std::uint8_t* __restrict down = region[y + 1];
            const std::uint8_t* __restrict centre = flags[y];
            std::uint8_t* __restrict out = grown[y];
            for (std::int32_t x = 0; x < width; ++x)
                out[x] = static_cast<std::uint8_t>(centre[x] & (cur[x] | cur[x - 1] | cur[x + 1] | up[x] | down[x]));
        }
        region.Swap(grown);
    }
}

std::size_t MarkImpulsesBody(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1, std::uint8_t* noisy,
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
        FlagRow(plane, rules.bounds.low[0], rules.bounds.high[0], y, near[0][y]);
        FlagRow(plane, rules.bounds.low[1], rules.bounds.high[1], y, near[1][y]);
        if (!heavy)
            continue;
        const std::uint8_t* __restrict black = near[0][y];
        const std::uint8_t* __restrict white = near[1][y];
        std::uint8_t* __restrict away = clean[y];
        for (std::int32_t x = 0; x < w; ++x)
            away[x] = static_cast<std::uint8_t>(1 - (black[x] | white[x]));
    }
    // Regions with a row of zeros above and below.
    CByteRows region(area(3), g0 - 1, w);
    CByteRows grown(area(4), g0 - 1, w);
    for (const CByteRows* rows : {&region, &grown})
        for (const std::int32_t y : {g0 - 1, g1})
            std::fill((*rows)[y], (*rows)[y] + w, std::uint8_t{0});
    const CByteRows inside(area(5), w0, w);
    const CByteRows sums(area(6), 0, w);
    std::size_t marked = 0;
    for (int e = 0; e < 2; ++e) {
        SeedRegions(near[e], rules.seed[e], g0, g1, w, h, sums[0], region);
        if (rules.whole[e] > 0)
            AddWholeRegions(near[e], clean, rules.whole[e], g0, g1, w0, w1, w, h, sums, inside, region);
        GrowRegions(near[e], g0, g1, w, region, grown);
        const auto extreme = static_cast<std::uint16_t>(e == 0 ? 0 : plane.top);
        for (std::int32_t y = y0; y < y1; ++y) {
            const std::uint16_t* __restrict values = plane.values + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const std::uint8_t* __restrict kept = region[y];
            std::uint8_t* __restrict marks = noisy + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::uint32_t count = 0;
            for (std::int32_t x = 0; x < w; ++x) {
                const auto impulse = static_cast<std::uint8_t>((values[x] == extreme) & (kept[x] == 0));
                marks[x] = static_cast<std::uint8_t>(e == 0 ? impulse : marks[x] | impulse);
                count += impulse;
            }
            marked += count;
        }
    }
    return marked;
}

}  // namespace
