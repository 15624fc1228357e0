#pragma once
// The body of every restoration band kernel. Each kernel's file includes it once and is compiled
// for its own instruction set; the loops are straight, so that the compiler turns them into that
// set's vectors. No fused multiply-adds (the files are built with -ffp-contract=off) and no
// reordered sums: every kernel rounds alike.
//
// A band is worked a row at a time, down the picture, from the few rows around it that the
// estimate and the refinement read: every estimate comes from the picture and the noise map
// alone, so the band's samples come out the same whatever the bands around it.

#include "quelmar/filter/RestorationBand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The first estimate's window grows to (2 x 12 + 1) squared.
constexpr std::ptrdiff_t kLargestReach = 12;
// Under lighter noise, the impulses of a row whose 3x3 window holds no noise-free sample are
// given their wider windows one by one while they are at most one in this many samples.
constexpr std::ptrdiff_t kFewOpen = 64;
// In 255ths: how much a difference between two neighbours lowers the weight of their direction.
constexpr float kEdgeSoftness = 16;

// The mean of the noise-free samples in the smallest window from 9x9 up that holds any, for an
// impulse whose 7x7 window holds none; half the largest sample when no window does.
float FarMean(const SamplePlane& plane, const std::uint8_t* noisy, std::ptrdiff_t x, std::ptrdiff_t y)
{
    const std::ptrdiff_t w = plane.width;
    const std::ptrdiff_t h = plane.height;
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    // Without a branch: which samples are noise-free is as good as random.
    const auto take = [&](std::ptrdiff_t sx, std::ptrdiff_t sy) {
        const auto i = static_cast<std::size_t>(sy * w + sx);
        const std::uint64_t clean = 1u - noisy[i];
        sum += clean * plane.values[i];
        count += clean;
    };
    for (std::ptrdiff_t r = 4; r <= kLargestReach; ++r) {
        const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(0, x - r);
        const std::ptrdiff_t x1 = std::min<std::ptrdiff_t>(w - 1, x + r);
        if (y - r >= 0)
            for (std::ptrdiff_t sx = x0; sx <= x1; ++sx)
                take(sx, y - r);
        if (y + r < h)
            for (std::ptrdiff_t sx = x0; sx <= x1; ++sx)
                take(sx, y + r);
        const std::ptrdiff_t y0 = std::max<std::ptrdiff_t>(0, y - r + 1);
        const std::ptrdiff_t y1 = std::min<std::ptrdiff_t>(h - 1, y + r - 1);
        for (std::ptrdiff_t sy = y0; sy <= y1; ++sy) {
            if (x - r >= 0)
                take(x - r, sy);
            if (x + r < w)
                take(x + r, sy);
        }
        if (count > 0)
            return static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    }
    return static_cast<float>(plane.top) / 2;
}

// Along the row and along the column, the cubic through the two estimates on each side, clamped
// between the two nearest; the two weighted by the inverse of each line's spread (the
// difference of its two nearest estimates), so that an edge is followed rather than crossed.
struct CubicRule
{
    // How far it reads from the sample it refines.
    static constexpr std::ptrdiff_t kReach = 2;
    float scale;  // to 255ths

    // rows[0..4]: the rows from two above to two below, each readable kReach beyond [0, width).
    void Row(const float* const* rows, const std::uint8_t* __restrict impulse, float* __restrict out, std::ptrdiff_t width) const
    {
        const float* __restrict up2 = rows[0];
        const float* __restrict up = rows[1];
        const float* __restrict cur = rows[2];
        const float* __restrict down = rows[3];
        const float* __restrict down2 = rows[4];
        for (std::ptrdiff_t x = 0; x < width; ++x) {
            const float across = Cubic(cur[x - 1], cur[x + 1], cur[x - 2], cur[x + 2]);
            const float acrossSpread = Spread(cur[x - 1], cur[x + 1]);
            const float along = Cubic(up[x], down[x], up2[x], down2[x]);
            const float alongSpread = Spread(up[x], down[x]);
            const float estimate = (across * alongSpread + along * acrossSpread) / (acrossSpread + alongSpread);
            out[x] = impulse[x] != 0 ? estimate : cur[x];
        }
    }

    static float Cubic(float a1, float b1, float a2, float b2)
    {
        return std::min(std::max((4 * (a1 + b1) - (a2 + b2)) * (1.0f / 6), std::min(a1, b1)), std::max(a1, b1));
    }
    float Spread(float a1, float b1) const { return std::fabs(a1 - b1) * scale + kEdgeSoftness; }
};

// Rows of floats in the scratch, each with kPad columns before and after it.
class CScratchRows
{
public:
    static constexpr std::ptrdiff_t kPad = RestorationScratch::kPad;

    CScratchRows(float* first, std::ptrdiff_t width) : m_first(first), m_stride(width + 2 * kPad) {}
    float* Row(std::ptrdiff_t k) const { return m_first + k * m_stride + kPad; }

private:
    float* m_first;
    std::ptrdiff_t m_stride;
};

// `count` rows of the scratch from `first` on, for picture rows y (y >= 0) in turn.
class CRowRing
{
public:
    CRowRing(const CScratchRows& rows, std::ptrdiff_t first, std::ptrdiff_t count) : m_rows(rows), m_first(first), m_count(count) {}
    float* operator[](std::ptrdiff_t y) const { return m_rows.Row(m_first + y % m_count); }

private:
    CScratchRows m_rows;
    std::ptrdiff_t m_first;
    std::ptrdiff_t m_count;
};

// The sums of the middle three and five of seven rows, three columns beyond the row at each end.
void ColumnSums(const float* const* rows, float* __restrict sum3, float* __restrict sum5, std::ptrdiff_t width)
{
    const float* __restrict r1 = rows[1];
    const float* __restrict r2 = rows[2];
    const float* __restrict r3 = rows[3];
    const float* __restrict r4 = rows[4];
    const float* __restrict r5 = rows[5];
    for (std::ptrdiff_t x = -3; x < width + 3; ++x) {
        const float three = (r2[x] + r3[x]) + r4[x];
        sum3[x] = three;
        sum5[x] = (three + r1[x]) + r5[x];
    }
}

// The sums of the middle three of seven rows, three columns beyond the row at each end.
void ColumnSums3(const float* const* rows, float* __restrict sum3, std::ptrdiff_t width)
{
    const float* __restrict r2 = rows[2];
    const float* __restrict r3 = rows[3];
    const float* __restrict r4 = rows[4];
    for (std::ptrdiff_t x = -3; x < width + 3; ++x)
        sum3[x] = (r2[x] + r3[x]) + r4[x];
}

// The sums of the middle five, from those of the middle three.
void ColumnSums5(const float* const* rows, const float* __restrict sum3, float* __restrict sum5, std::ptrdiff_t width)
{
    const float* __restrict r1 = rows[1];
    const float* __restrict r5 = rows[5];
    for (std::ptrdiff_t x = -3; x < width + 3; ++x)
        sum5[x] = (sum3[x] + r1[x]) + r5[x];
}

// The sums of all seven, from those of the middle five.
void ColumnSums7(const float* const* rows, const float* __restrict sum5, float* __restrict sum7, std::ptrdiff_t width)
{
    const float* __restrict r0 = rows[0];
    const float* __restrict r6 = rows[6];
    for (std::ptrdiff_t x = -3; x < width + 3; ++x)
        sum7[x] = (sum5[x] + r0[x]) + r6[x];
}

// The sum of a row of column sums over the seven columns around x.
inline float SevenSum(const float* __restrict sums, std::ptrdiff_t x)
{
    return (((((sums[x - 3] + sums[x - 2]) + sums[x - 1]) + sums[x]) + sums[x + 1]) + sums[x + 2]) + sums[x + 3];
}

// The noise-free samples' sum and count in the 3x3 window around x, or in the 5x5 where the
// 3x3 holds none, from the column sums of three and five rows.
struct WindowSums
{
    float sum;
    float count;
};
inline WindowSums InnerWindow(const float* __restrict sum3, const float* __restrict count3, const float* __restrict sum5,
                              const float* __restrict count5, std::ptrdiff_t x)
{
    const float nearSum = (sum3[x - 1] + sum3[x]) + sum3[x + 1];
    const float nearCount = (count3[x - 1] + count3[x]) + count3[x + 1];
    const float midSum = (((sum5[x - 2] + sum5[x - 1]) + sum5[x]) + sum5[x + 1]) + sum5[x + 2];
    const float midCount = (((count5[x - 2] + count5[x - 1]) + count5[x]) + count5[x + 1]) + count5[x + 2];
    return {nearCount > 0 ? nearSum : midSum, nearCount > 0 ? nearCount : midCount};
}

// The noise-free samples' sum and count in the window `reach` around x of the middle rows of
// seven, one by one: for the few samples whose smaller windows hold none.
inline WindowSums SquareSums(const float* const* clean, const float* const* count, std::ptrdiff_t x, std::ptrdiff_t reach)
{
    WindowSums sums{0, 0};
    for (std::ptrdiff_t k = 3 - reach; k <= 3 + reach; ++k)
        for (std::ptrdiff_t sx = x - reach; sx <= x + reach; ++sx) {
            sums.sum += clean[k][sx];
            sums.count += count[k][sx];
        }
    return sums;
}

// fn(x) for every x in [0, width) with row[x] < 0 (no estimate yet), sought a block at a time:
// a block's test is one vector, and most blocks hold none.
template <class Fn>
void ForEachOpen(const float* row, std::ptrdiff_t width, const Fn& fn)
{
    constexpr std::ptrdiff_t kBlock = 16;
    for (std::ptrdiff_t x0 = 0; x0 < width; x0 += kBlock) {
        bool any = x0 + kBlock > width;
        if (!any)
            for (std::ptrdiff_t x = x0; x < x0 + kBlock; ++x)
                any |= row[x] < 0;
        if (!any)
            continue;
        for (std::ptrdiff_t x = x0; x < std::min(width, x0 + kBlock); ++x)
            if (row[x] < 0)
                fn(x);
    }
}

// The mean, or -1 for none; both computed, so that a loop of them has no branch.
inline float MeanOrNone(float sum, float count)
{
    const float mean = sum / std::max(count, 1.0f);
    return count > 0 ? mean : -1.0f;
}

// The first estimate of the impulses of one row from the noise-free samples of the seven rows
// around it (clean: each sample times 1 where it is noise-free, else 0; count: the 1s): the
// mean of those in the 3x3 window, else in the 5x5, else in the 7x7, else -1. Returns how many
// are -1. The 7x7 sums are made for every row under heavy noise (kSeven), where most rows need
// them somewhere, else only for a row that does; the estimates are the same. The sums are of
// whole numbers below 2^24: exact in any order.
template <bool kSeven>
std::int32_t EstimateRow(const float* const* clean, const float* const* count, const std::uint16_t* __restrict values,
                         const std::uint8_t* __restrict noisy, float* const* sums, std::int32_t* __restrict impulse,
                         float* __restrict out, std::ptrdiff_t width)
{
    float* __restrict sum3 = sums[0];
    float* __restrict count3 = sums[1];
    float* __restrict sum5 = sums[2];
    float* __restrict count5 = sums[3];
    // The column sums, three columns beyond the row at each end (0 outside the picture).
    if constexpr (kSeven) {
        ColumnSums(clean, sum3, sum5, width);
        ColumnSums(count, count3, count5, width);
    } else {
        ColumnSums3(clean, sum3, width);
        ColumnSums3(count, count3, width);
    }
    // The row's samples and marks at the width of a float first: the loop below is then all of
    // one width, which the compiler vectorises.
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        out[x] = static_cast<float>(values[x]);
        impulse[x] = noisy[x];
    }
    float* __restrict sum7 = sums[4];
    float* __restrict count7 = sums[5];
    if constexpr (kSeven) {
        ColumnSums7(clean, sum5, sum7, width);
        ColumnSums7(count, count5, count7, width);
        std::int32_t far = 0;
        for (std::ptrdiff_t x = 0; x < width; ++x) {
            const WindowSums inner = InnerWindow(sum3, count3, sum5, count5, x);
            const float sum = inner.count > 0 ? inner.sum : SevenSum(sum7, x);
            const float taken = inner.count > 0 ? inner.count : SevenSum(count7, x);
            out[x] = impulse[x] != 0 ? MeanOrNone(sum, taken) : out[x];
            far += impulse[x] != 0 && taken == 0;
        }
        return far;
    }
    // Lighter noise: the 3x3 windows for the whole row; the wider ones for the impulses whose
    // 3x3 holds nothing, one by one where they are few, else for the whole row.
    std::int32_t open = 0;
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const float nearSum = (sum3[x - 1] + sum3[x]) + sum3[x + 1];
        const float nearCount = (count3[x - 1] + count3[x]) + count3[x + 1];
        out[x] = impulse[x] != 0 ? MeanOrNone(nearSum, nearCount) : out[x];
        open += impulse[x] != 0 && nearCount == 0;
    }
    if (open == 0)
        return 0;
    std::int32_t far = 0;
    if (open <= width / kFewOpen) {
        ForEachOpen(out, width, [&](std::ptrdiff_t x) {
            const WindowSums five = SquareSums(clean, count, x, 2);
            const WindowSums taken = five.count > 0 ? five : SquareSums(clean, count, x, 3);
            out[x] = MeanOrNone(taken.sum, taken.count);
            far += taken.count == 0;
        });
        return far;
    }
    ColumnSums5(clean, sum3, sum5, width);
    ColumnSums5(count, count3, count5, width);
    std::int32_t wider = 0;
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const float midSum = (((sum5[x - 2] + sum5[x - 1]) + sum5[x]) + sum5[x + 1]) + sum5[x + 2];
        const float midCount = (((count5[x - 2] + count5[x - 1]) + count5[x]) + count5[x + 1]) + count5[x + 2];
        const bool still = out[x] < 0;
        out[x] = still ? MeanOrNone(midSum, midCount) : out[x];
        wider += still && midCount == 0;
    }
    if (wider == 0)
        return 0;
    ColumnSums7(clean, sum5, sum7, width);
    ColumnSums7(count, count5, count7, width);
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const float taken = SevenSum(count7, x);
        const bool still = out[x] < 0;
        out[x] = still ? MeanOrNone(SevenSum(sum7, x), taken) : out[x];
        far += still && taken == 0;
    }
    return far;
}

template <bool kSeven>
void RestoreBand(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, RestorationScratch& scratch,
                 std::uint16_t* out)
{
    const std::ptrdiff_t w = plane.width;
    const std::ptrdiff_t h = plane.height;
    constexpr std::ptrdiff_t kReach = CubicRule::kReach;
    // The noise-free samples and their count, rows r - 3 to r + 3 around the estimated row r;
    // the estimates, rows y - 2 to y + 2 around the refined row y; a row of zeros, the six rows
    // of column sums and the refined row. Their padding stays 0 except the estimates'.
    constexpr std::ptrdiff_t kWindow = 7;
    constexpr std::ptrdiff_t kHalf = kWindow / 2;
    const CScratchRows scratchRows(scratch.rows.data(), w);
    const CRowRing clean(scratchRows, 0, kWindow);
    const CRowRing count(scratchRows, kWindow, kWindow);
    const CRowRing estimates(scratchRows, 2 * kWindow, 5);
    const float* zero = scratchRows.Row(2 * kWindow + 5);
    float* sums[6];
    for (int k = 0; k < 6; ++k)
        sums[k] = scratchRows.Row(2 * kWindow + 6 + k);
    float* refined = scratchRows.Row(2 * kWindow + 12);
    static_assert(2 * kWindow + 13 == RestorationScratch::kRows);
    std::int32_t* impulse = scratch.impulse.data();
    const auto takeClean = [&](std::ptrdiff_t r) {
        const std::uint16_t* __restrict values = plane.values + r * w;
        const std::uint8_t* __restrict marks = noisy + r * w;
        float* __restrict c = clean[r];
        float* __restrict n = count[r];
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            const float free = static_cast<float>(1 - marks[x]);
            c[x] = free * static_cast<float>(values[x]);
            n[x] = free;
        }
    };
    const CubicRule cubic{255.0f / static_cast<float>(plane.top)};
    const auto top = static_cast<float>(plane.top);
    const auto refine = [&](std::ptrdiff_t y) {
        const float* rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = estimates[std::clamp<std::ptrdiff_t>(y - 2 + k, 0, h - 1)];
        cubic.Row(rows, noisy + y * w, refined, w);
        const std::uint16_t* __restrict original = plane.values + y * w;
        const std::uint8_t* __restrict marks = noisy + y * w;
        std::uint16_t* __restrict target = out + (y - y0) * w;
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            const float rounded = std::min(std::max(std::nearbyint(refined[x]), 0.0f), top);
            target[x] = marks[x] ? static_cast<std::uint16_t>(rounded) : original[x];
        }
    };
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, y0 - kReach);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(h, y1 + kReach);
    for (std::ptrdiff_t r = std::max<std::ptrdiff_t>(0, first - kHalf); r < std::min(h, first + kHalf); ++r)
        takeClean(r);
    for (std::ptrdiff_t r = first; r < last; ++r) {
        if (r + kHalf < h)
            takeClean(r + kHalf);
        const float* cleanRows[kWindow];
        const float* countRows[kWindow];
        for (std::ptrdiff_t k = 0; k < kWindow; ++k) {
            const std::ptrdiff_t sy = r - kHalf + k;
            const bool inside = sy >= 0 && sy < h;
            cleanRows[k] = inside ? clean[sy] : zero;
            countRows[k] = inside ? count[sy] : zero;
        }
        float* row = estimates[r];
        if (EstimateRow<kSeven>(cleanRows, countRows, plane.values + r * w, noisy + r * w, sums, impulse, row, w) > 0) {
            ForEachOpen(row, w, [&](std::ptrdiff_t x) { row[x] = FarMean(plane, noisy, x, r); });
        }
        for (std::ptrdiff_t k = 1; k <= kReach; ++k) {
            row[-k] = row[0];
            row[w - 1 + k] = row[w - 1];
        }
        // A row is refined once the estimates kReach below it are in.
        if (r - kReach >= y0 && r - kReach < y1)
            refine(r - kReach);
    }
    // The last rows of the picture, whose rows below are its last.
    for (std::ptrdiff_t y = std::max<std::ptrdiff_t>(y0, last - kReach); y < y1; ++y)
        refine(y);
}

void RestoreBandBody(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, bool heavy,
                     RestorationScratch& scratch, std::uint16_t* out)
{
    if (heavy)
        RestoreBand<true>(plane, noisy, y0, y1, scratch, out);
    else
        RestoreBand<false>(plane, noisy, y0, y1, scratch, out);
}

}  // namespace
