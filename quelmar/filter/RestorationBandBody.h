#pragma once
// The body of every restoration band kernel. Each kernel's file includes it once and is compiled
// for its own instruction set; the loops are straight, so that the compiler turns them into that
// set's vectors. No fused multiply-adds (the files are built with -ffp-contract=off) and no
// reordered sums: every kernel rounds alike.
//
// A band is worked a row at a time, down the picture, from the few rows around it that the
// estimate and the refinement read: every estimate comes from the plane and the noise map
// alone, so the band's samples come out the same whatever the bands around it.

#include "quelmar/filter/ChannelRows.h"
#include "quelmar/filter/RestorationBand.h"
#include "quelmar/filter/WindowSum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The first estimate's window grows to (2 x 12 + 1) squared.
constexpr std::ptrdiff_t kLargestReach = 12;
// Under lighter noise, the impulses of a row whose 3x3 window holds no noise-free sample are
// given their wider windows one by one while they are at most one in this many samples.
constexpr std::ptrdiff_t kFewOpen = 64;
// In 255ths: how much a difference between two neighbours lowers the weight of their direction.
constexpr float kEdgeSoftness = 16;

// A noise-free sample and its count in one word: the sample times 64, plus 1. Sums of up to 49
// of them (a 7x7 window) keep the count in the low six bits and, at 16 bits a sample, stay
// below 2^31; one sum gives both the window's total and its count.
constexpr int kCountBits = 6;
constexpr std::int32_t kCountMask = (1 << kCountBits) - 1;
static_assert(49 <= kCountMask && (std::int64_t{49} * 0xFFFF << kCountBits) + 49 < (std::int64_t{1} << 31));

// How far the first estimate's widest window reaches from its sample in the rows of words.
constexpr std::ptrdiff_t kWordReach = 4;

// The mean of the noise-free samples in the smallest window from 9x9 up that holds any, for an
// impulse whose 7x7 window holds none; half the largest sample when no window does. The 9x9
// window's ring (32 samples) from `nine`, the words of rows y - 4 to y + 4 (0 outside the
// picture, readable 4 columns beyond it); the wider rings from the plane and the noise map.
template <class Sample>
float FarMean(const SamplePlane& plane, const std::uint8_t* noisy, std::ptrdiff_t x, std::ptrdiff_t y, const std::int32_t* const* nine)
{
    std::int32_t ring = 0;
    for (std::ptrdiff_t sx = x - kWordReach; sx <= x + kWordReach; ++sx)
        ring += nine[0][sx] + nine[2 * kWordReach][sx];
    for (std::ptrdiff_t k = 1; k < 2 * kWordReach; ++k)
        ring += nine[k][x - kWordReach] + nine[k][x + kWordReach];
    if ((ring & kCountMask) != 0)
        return static_cast<float>(static_cast<double>(ring >> kCountBits) / static_cast<double>(ring & kCountMask));
    const Sample* values = plane.Row<Sample>(0);
    const std::ptrdiff_t w = plane.width;
    const std::ptrdiff_t h = plane.height;
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    // Without a branch: which samples are noise-free is as good as random.
    const auto take = [&](std::ptrdiff_t sx, std::ptrdiff_t sy) {
        const auto i = static_cast<std::size_t>(sy * w + sx);
        const std::uint64_t clean = 1u - noisy[i];
        sum += clean * values[i];
        count += clean;
    };
    for (std::ptrdiff_t r = kWordReach + 1; r <= kLargestReach; ++r) {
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
    float top;    // the largest sample

    // The row's samples into `target`: the impulses refined and rounded, the others as they
    // are, from the row's words (`own`, 0 at an impulse). rows[0..4]: the estimates of the rows
    // from two above to two below, each readable kReach beyond [0, width).
    void Row(const float* const* rows, const std::int32_t* __restrict own, std::uint16_t* __restrict target, std::ptrdiff_t width) const;

    // The refined and rounded sample at x, as Row makes it at an impulse.
    float At(const float* __restrict up2, const float* __restrict up, const float* __restrict cur, const float* __restrict down,
             const float* __restrict down2, std::ptrdiff_t x) const
    {
        const float across = Cubic(cur[x - 1], cur[x + 1], cur[x - 2], cur[x + 2]);
        const float acrossSpread = Spread(cur[x - 1], cur[x + 1]);
        const float along = Cubic(up[x], down[x], up2[x], down2[x]);
        const float alongSpread = Spread(up[x], down[x]);
        const float estimate = (across * alongSpread + along * acrossSpread) / (acrossSpread + alongSpread);
        return std::min(std::max(std::nearbyint(estimate), 0.0f), top);
    }

    static float Cubic(float a1, float b1, float a2, float b2)
    {
        return std::min(std::max((4 * (a1 + b1) - (a2 + b2)) * (1.0f / 6), std::min(a1, b1)), std::max(a1, b1));
    }
    float Spread(float a1, float b1) const { return std::fabs(a1 - b1) * scale + kEdgeSoftness; }
};

void CubicRule::Row(const float* const* rows, const std::int32_t* __restrict own, std::uint16_t* __restrict target, std::ptrdiff_t width) const
{
    const float* __restrict up2 = rows[0];
    const float* __restrict up = rows[1];
    const float* __restrict cur = rows[2];
    const float* __restrict down = rows[3];
    const float* __restrict down2 = rows[4];
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const float rounded = At(up2, up, cur, down, down2, x);
        target[x] = static_cast<std::uint16_t>(own[x] == 0 ? static_cast<std::int32_t>(rounded) : own[x] >> kCountBits);
    }
}

// Under lighter noise, a row whose impulses are at most one in this many samples has them
// refined one by one, and only they written into the picture; else the whole row at once.
constexpr std::ptrdiff_t kFewImpulses = 8;

// The columns of a row's impulses (marks of 0 or 1) into `columns`, in order; returns how many.
// On a little-endian machine, sixty-four marks at a time as the bits of a word, packed eight at
// a time by a multiplication that moves byte i's low bit to bit 56 + i; the word's set bits
// found one by one. Else, and for the last marks, without a branch, mark by mark.
inline std::int32_t ImpulseColumns(const std::uint8_t* __restrict marks, std::ptrdiff_t width, std::int32_t* __restrict columns)
{
    constexpr std::uint64_t kGather = 0x0102040810204080ull;
    constexpr bool kLittle = std::endian::native == std::endian::little;
    std::int32_t n = 0;
    std::ptrdiff_t x0 = 0;
    for (; kLittle && x0 + 64 <= width; x0 += 64) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t eight;
            std::memcpy(&eight, marks + x0 + 8 * k, sizeof eight);
            bits |= (eight * kGather >> 56) << (8 * k);
        }
        for (; bits != 0; bits &= bits - 1)
            columns[n++] = static_cast<std::int32_t>(x0 + std::countr_zero(bits));
    }
    for (std::ptrdiff_t x = x0; x < width; ++x) {
        columns[n] = static_cast<std::int32_t>(x);
        n += marks[x];
    }
    return n;
}

// Rows of the scratch, each with kPad columns before and after it.
template <class T>
class CScratchRows
{
public:
    static constexpr std::ptrdiff_t kPad = RestorationScratch::kPad;

    CScratchRows(T* first, std::ptrdiff_t width) : m_first(first), m_stride(width + 2 * kPad) {}
    T* Row(std::ptrdiff_t k) const { return m_first + k * m_stride + kPad; }

private:
    T* m_first;
    std::ptrdiff_t m_stride;
};

// `count` rows of the scratch from `first` on, for picture rows y (y >= 0) in turn.
template <class T>
class CRowRing
{
public:
    CRowRing(const CScratchRows<T>& rows, std::ptrdiff_t first, std::ptrdiff_t count) : m_rows(rows), m_first(first), m_count(count) {}
    T* operator[](std::ptrdiff_t y) const { return m_rows.Row(m_first + y % m_count); }

private:
    CScratchRows<T> m_rows;
    std::ptrdiff_t m_first;
    std::ptrdiff_t m_count;
};

// Column sums of three rows of words over columns [from, to): the middle three of seven rows,
// then the middle five and all seven from the sums of the rows between and the two rows around
// them.
void AddRows(const std::int32_t* __restrict above, const std::int32_t* __restrict inner, const std::int32_t* __restrict below,
             std::int32_t* __restrict sums, std::ptrdiff_t from, std::ptrdiff_t to)
{
    for (std::ptrdiff_t x = from; x < to; ++x)
        sums[x] = inner[x] + above[x] + below[x];
}

// A row's estimate is made in chunks of this many columns: a chunk's column sums are still in
// the first-level cache when its window sums read them (a whole row's are not).
constexpr std::ptrdiff_t kChunk = 256;

// task(x0, x1) for each chunk [x0, x1) of a row `width` long, in turn.
template <class Task>
void ForEachChunk(std::ptrdiff_t width, const Task& task)
{
    for (std::ptrdiff_t x0 = 0; x0 < width; x0 += kChunk)
        task(x0, std::min(width, x0 + kChunk));
}

// A window's sum of words, in the window `reach` around x of the middle rows of seven, one by
// one: for the few samples whose smaller windows hold none.
inline std::int32_t SquareSum(const std::int32_t* const* rows, std::ptrdiff_t x, std::ptrdiff_t reach)
{
    std::int32_t sum = 0;
    for (std::ptrdiff_t k = 3 - reach; k <= 3 + reach; ++k)
        for (std::ptrdiff_t sx = x - reach; sx <= x + reach; ++sx)
            sum += rows[k][sx];
    return sum;
}

// Whether a window's sum of words counts any noise-free sample.
inline bool Holds(std::int32_t sum)
{
    return (sum & kCountMask) != 0;
}

// The mean of a window's noise-free samples from its sum of words, or -1 for none. In
// arithmetic alone, without a select, a max or a bool made a float: GCC compiles those as
// branches here, and a loop with a branch is not vectorised. A window without any has a sum of
// 0, so its mean comes out 0 / 1 - 1. The sample sum and the count are whole numbers below
// 2^24, exact as floats.
inline float MeanOrNone(std::int32_t sum)
{
    const std::int32_t count = sum & kCountMask;
    const std::int32_t none = ((count - 1) >> 31) & 1;
    const float mean = static_cast<float>(sum >> kCountBits) / static_cast<float>(count + none);
    return mean - static_cast<float>(none);
}

// `a` where `take`, else `b`, by masks: a select with a division in one arm is compiled as a
// branch around the division, and a loop with a branch is not vectorised.
inline float Either(bool take, float a, float b)
{
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(take);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// A sample's first estimate from its own word: the window's mean at an impulse (a word of 0),
// else the sample itself.
inline float EstimateOf(std::int32_t own, float mean)
{
    return Either(own == 0, mean, static_cast<float>(own >> kCountBits));
}

// The estimates still open (-1) from the window sums sumAt(x) gives, for the whole row at once;
// returns how many stay open.
template <class Sums>
std::int32_t FillOpen(float* __restrict out, std::ptrdiff_t width, const Sums& sumAt)
{
    std::int32_t open = 0;
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const std::int32_t sum = sumAt(x);
        const float mean = MeanOrNone(sum);
        const bool still = out[x] < 0;
        out[x] = Either(still, mean, out[x]);
        open += still & !Holds(sum);
    }
    return open;
}

// fn(x) for every x in [0, width) with row[x] < 0 (no estimate yet), sought eight at a time by
// their sign bits, as four words of two (no estimate is -0): most eights hold none.
template <class Fn>
void ForEachOpen(const float* row, std::ptrdiff_t width, const Fn& fn)
{
    constexpr std::uint64_t kSigns = 0x8000000080000000ull;
    // Four words of their own, not an array: GCC copies an array through the stack, and reading
    // it back a word at a time stalls.
    const auto word = [&](std::ptrdiff_t x) {
        std::uint64_t two;
        std::memcpy(&two, row + x, sizeof two);
        return two;
    };
    std::ptrdiff_t x0 = 0;
    for (; x0 + 8 <= width; x0 += 8) {
        if (((word(x0) | word(x0 + 2) | word(x0 + 4) | word(x0 + 6)) & kSigns) == 0)
            continue;
        for (std::ptrdiff_t x = x0; x < x0 + 8; ++x)
            if (row[x] < 0)
                fn(x);
    }
    for (std::ptrdiff_t x = x0; x < width; ++x)
        if (row[x] < 0)
            fn(x);
}

// The first estimate of the impulses of one row from the words of the seven rows around it: the
// mean of the noise-free samples in the 3x3 window, else in the 5x5, else in the 7x7, else -1.
// Returns how many are -1. The 5x5 and 7x7 sums are made for every row under heavy noise
// (kSeven), where most rows need them somewhere; else the row's 3x3 windows first, then the
// wider ones one by one where few impulses need them, or for the whole row. The estimates are
// the same either way.
template <bool kSeven>
std::int32_t EstimateRow(const std::int32_t* const* words, std::int32_t* const* sums, float* __restrict out, std::ptrdiff_t width)
{
    std::int32_t* __restrict sum3 = sums[0];
    std::int32_t* __restrict sum5 = sums[1];
    std::int32_t* __restrict sum7 = sums[2];
    // The row's own words: 0 at an impulse, else its sample, which is its estimate.
    const std::int32_t* __restrict centre = words[3];
    // Each chunk's column sums run three columns beyond it, as the widest window reads: together
    // the chunks make the whole row's, three beyond each end.
    if constexpr (kSeven) {
        std::int32_t far = 0;
        ForEachChunk(width, [&](std::ptrdiff_t x0, std::ptrdiff_t x1) {
            AddRows(words[2], words[3], words[4], sum3, x0 - 3, x1 + 3);
            AddRows(words[1], sum3, words[5], sum5, x0 - 3, x1 + 3);
            AddRows(words[0], sum5, words[6], sum7, x0 - 3, x1 + 3);
            std::int32_t chunkFar = 0;  // not `far` itself: a sum in memory stops the vectoriser
            for (std::ptrdiff_t x = x0; x < x1; ++x) {
                // Every window's sum, whichever is taken: loads under a condition are masked
                // loads, which are slow.
                const std::int32_t near = WindowSum<1>(sum3, x);
                const std::int32_t mid = WindowSum<2>(sum5, x);
                const std::int32_t wide = WindowSum<3>(sum7, x);
                const std::int32_t inner = Holds(near) ? near : mid;
                const std::int32_t taken = Holds(inner) ? inner : wide;
                const float mean = MeanOrNone(taken);
                out[x] = EstimateOf(centre[x], mean);
                chunkFar += (centre[x] == 0) & !Holds(taken);
            }
            far += chunkFar;
        });
        return far;
    }
    std::int32_t open = 0;
    ForEachChunk(width, [&](std::ptrdiff_t x0, std::ptrdiff_t x1) {
        AddRows(words[2], words[3], words[4], sum3, x0 - 3, x1 + 3);
        std::int32_t chunkOpen = 0;
        for (std::ptrdiff_t x = x0; x < x1; ++x) {
            const std::int32_t near = WindowSum<1>(sum3, x);
            const float mean = MeanOrNone(near);
            out[x] = EstimateOf(centre[x], mean);
            chunkOpen += (centre[x] == 0) & !Holds(near);
        }
        open += chunkOpen;
    });
    if (open == 0)
        return 0;
    if (open <= width / kFewOpen) {
        std::int32_t far = 0;
        ForEachOpen(out, width, [&](std::ptrdiff_t x) {
            const std::int32_t five = SquareSum(words, x, 2);
            const std::int32_t taken = Holds(five) ? five : SquareSum(words, x, 3);
            out[x] = MeanOrNone(taken);
            far += !Holds(taken);
        });
        return far;
    }
    AddRows(words[1], sum3, words[5], sum5, -3, width + 3);
    if (FillOpen(out, width, [&](std::ptrdiff_t x) { return WindowSum<2>(sum5, x); }) == 0)
        return 0;
    AddRows(words[0], sum5, words[6], sum7, -3, width + 3);
    return FillOpen(out, width, [&](std::ptrdiff_t x) { return WindowSum<3>(sum7, x); });
}

template <bool kSeven, class Sample>
void RestoreBand(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1, RestorationScratch& scratch,
                 const SampleView& image, std::size_t c)
{
    const std::ptrdiff_t w = plane.width;
    const std::ptrdiff_t h = plane.height;
    constexpr std::ptrdiff_t kReach = CubicRule::kReach;
    // The words of rows r - 4 to r + 4 around the estimated row r (its 7x7 windows, and the
    // rings of the 9x9 ones), a row of zeros and three rows of column sums; the estimates, rows
    // y - 2 to y + 2 around the refined row y. The words' padding stays 0; the estimates' is the
    // row's first and last estimate.
    constexpr std::ptrdiff_t kHalf = kWordReach;
    constexpr std::ptrdiff_t kRing = 2 * kHalf + 1;
    const CScratchRows<std::int32_t> wordRows(scratch.words.data(), w);
    const CRowRing<std::int32_t> words(wordRows, 0, kRing);
    const std::int32_t* zero = wordRows.Row(kRing);
    std::int32_t* sums[3];
    for (int k = 0; k < 3; ++k)
        sums[k] = wordRows.Row(kRing + 1 + k);
    static_assert(kRing + 4 == RestorationScratch::kWordRows && kWordReach <= RestorationScratch::kPad);
    const CRowRing<float> estimates(CScratchRows<float>(scratch.estimates.data(), w), 0, RestorationScratch::kEstimateRows);
    static_assert(2 * kReach + 1 == RestorationScratch::kEstimateRows);
    // How many impulses each row of words holds, beside them in the ring: counted under lighter
    // noise alone, where a row with few has them refined one by one.
    std::int32_t impulses[kRing] = {};
    const auto takeWords = [&](std::ptrdiff_t r) {
        const Sample* __restrict values = plane.Row<Sample>(r);
        const std::uint8_t* __restrict marks = noisy + r * w;
        std::int32_t* __restrict row = words[r];
        std::int32_t marked = 0;
        // A mark is 0 or 1: its word is masked out by 1 - 1, kept by 0 - 1 (a select would be
        // a branch).
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            row[x] = (static_cast<std::int32_t>(marks[x]) - 1) & ((static_cast<std::int32_t>(values[x]) << kCountBits) + 1);
            if constexpr (!kSeven)
                marked += marks[x];
        }
        impulses[r % kRing] = marked;
    };
    const CubicRule cubic{255.0f / static_cast<float>(plane.top), static_cast<float>(plane.top)};
    const auto pixel = static_cast<std::size_t>(image.channels);
    const auto refine = [&](std::ptrdiff_t y) {
        const float* rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = estimates[std::clamp<std::ptrdiff_t>(y - 2 + k, 0, h - 1)];
        std::uint8_t* pixels = image.data + static_cast<std::size_t>(y) * image.stride;
        // The picture's other samples are the plane's already.
        if (!kSeven && impulses[y % kRing] <= w / kFewImpulses) {
            std::int32_t* columns = scratch.impulses.data();
            const std::int32_t n = ImpulseColumns(noisy + y * w, w, columns);
            for (std::int32_t i = 0; i < n; ++i) {
                const float value = cubic.At(rows[0], rows[1], rows[2], rows[3], rows[4], columns[i]);
                CChannelRow<Sample>::Set(pixels, pixel, c, static_cast<std::size_t>(columns[i]), static_cast<Sample>(value));
            }
            return;
        }
        cubic.Row(rows, words[y], scratch.restored.data(), w);
        CChannelRow<Sample>::Write(scratch.restored.data(), pixel, c, pixels, static_cast<std::size_t>(w));
    };
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, y0 - kReach);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(h, y1 + kReach);
    for (std::ptrdiff_t r = std::max<std::ptrdiff_t>(0, first - kHalf); r < std::min(h, first + kHalf); ++r)
        takeWords(r);
    for (std::ptrdiff_t r = first; r < last; ++r) {
        if (r + kHalf < h)
            takeWords(r + kHalf);
        const std::int32_t* nine[kRing];
        for (std::ptrdiff_t k = 0; k < kRing; ++k) {
            const std::ptrdiff_t sy = r - kHalf + k;
            nine[k] = sy >= 0 && sy < h ? words[sy] : zero;
        }
        float* row = estimates[r];
        if (EstimateRow<kSeven>(nine + 1, sums, row, w) > 0)
            ForEachOpen(row, w, [&](std::ptrdiff_t x) { row[x] = FarMean<Sample>(plane, noisy, x, r, nine); });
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
                     RestorationScratch& scratch, const SampleView& image, std::size_t c)
{
    WithSampleType(plane, [&](auto sample) {
        if (heavy)
            RestoreBand<true, decltype(sample)>(plane, noisy, y0, y1, scratch, image, c);
        else
            RestoreBand<false, decltype(sample)>(plane, noisy, y0, y1, scratch, image, c);
    });
}

void ReadChannelBody(const SampleView& image, std::size_t c, std::int32_t y0, std::int32_t y1, void* values)
{
    const auto width = static_cast<std::size_t>(image.width);
    const auto pixel = static_cast<std::size_t>(image.channels);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint8_t* pixels = image.data + static_cast<std::size_t>(y) * image.stride;
        const std::size_t offset = static_cast<std::size_t>(y) * width;
        if (image.depth == 8)
            CChannelRow<std::uint8_t>::Read(pixels, pixel, c, static_cast<std::uint8_t*>(values) + offset, width);
        else
            CChannelRow<std::uint16_t>::Read(pixels, pixel, c, static_cast<std::uint16_t*>(values) + offset, width);
    }
}

}  // namespace
