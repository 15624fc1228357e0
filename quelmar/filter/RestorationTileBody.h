#pragma once
// The body of every restoration tile kernel. Each kernel's file includes it once and is compiled
// for its own instruction set; the loops are straight, so that the compiler turns them into that
// set's vectors. No fused multiply-adds (the files are built with -ffp-contract=off) and no
// reordered sums: every kernel rounds alike.
//
// A tile is worked in a buffer that reaches as far beyond it as the refinement reads: every
// estimate comes from the picture and the noise map alone, so the tile's samples come out the
// same whatever the tiles around it.

#include "quelmar/filter/RestorationTile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The first estimate's window grows to (2 x 12 + 1) squared.
constexpr std::ptrdiff_t kLargestReach = 12;
// In 255ths: how much a difference between two neighbours lowers the weight of their direction.
constexpr float kEdgeSoftness = 16;

// The mean of the noise-free samples in the smallest window from 7x7 up that holds any, for an
// impulse whose 5x5 window holds none; half the largest sample when no window does.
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
    for (std::ptrdiff_t r = 3; r <= kLargestReach; ++r) {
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

// The 3x3 and 5x5 means of the noise-free samples from the column sums (sum3, count3: of the
// 3 rows around; sum5, count5: of 5), for the impulses of a row; -1 where the 5x5 holds none.
// Returns how many those are. The sums are of whole numbers below 2^24: exact in any order.
std::int32_t EstimateRow(const float* __restrict sum3, const float* __restrict count3, const float* __restrict sum5,
                         const float* __restrict count5, const std::int32_t* __restrict impulse, float* __restrict out,
                         std::ptrdiff_t width)
{
    std::int32_t far = 0;
    for (std::ptrdiff_t x = 0; x < width; ++x) {
        const float nearSum = (sum3[x - 1] + sum3[x]) + sum3[x + 1];
        const float nearCount = (count3[x - 1] + count3[x]) + count3[x + 1];
        const float farSum = (((sum5[x - 2] + sum5[x - 1]) + sum5[x]) + sum5[x + 1]) + sum5[x + 2];
        const float farCount = (((count5[x - 2] + count5[x - 1]) + count5[x]) + count5[x + 1]) + count5[x + 2];
        // Both quotients always, so that the loop has no branch.
        const float nearMean = nearSum / std::max(nearCount, 1.0f);
        const float farMean = farSum / std::max(farCount, 1.0f);
        float estimate = farCount > 0 ? farMean : -1.0f;
        estimate = nearCount > 0 ? nearMean : estimate;
        out[x] = impulse[x] != 0 ? estimate : out[x];
        far += impulse[x] != 0 && farCount == 0;
    }
    return far;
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
    void Row(const float* const* rows, const std::int32_t* __restrict impulse, float* __restrict out, std::ptrdiff_t width) const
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

// The tile and, around it, the samples its refinement reads, as the first estimate. Rows are
// kReach samples longer at each end than the buffer, the ends repeated, so that the refinement
// reads its neighbours without a test; where the buffer stops short of the picture's edge those
// copies are never read for a sample of the tile.
class CTileBuffer
{
public:
    static constexpr std::ptrdiff_t kReach = CubicRule::kReach;

    CTileBuffer(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile)
        : m_plane(plane),
          m_noisy(noisy),
          m_x0(std::max<std::ptrdiff_t>(0, tile.x0 - kReach)),
          m_y0(std::max<std::ptrdiff_t>(0, tile.y0 - kReach)),
          m_width(std::min<std::ptrdiff_t>(plane.width, tile.x1 + kReach) - m_x0),
          m_height(std::min<std::ptrdiff_t>(plane.height, tile.y1 + kReach) - m_y0),
          m_stride(m_width + 2 * kReach),
          m_values(static_cast<std::size_t>(m_stride * m_height)),
          m_impulse(static_cast<std::size_t>(m_stride * m_height))
    {
    }

    // The first estimate of every impulse: the mean of the noise-free samples in the smallest
    // window, 3x3 and growing, that holds any. The 3x3 and 5x5 sums of noise-free samples and of
    // their count come from column sums, for every sample of a row at once; the few impulses
    // that need more look farther one by one.
    void Estimate()
    {
        const std::ptrdiff_t w = m_plane.width;
        // Column sums of the columns [m_x0 - 2, m_x0 + m_width + 2); those outside the picture
        // stay 0.
        const std::ptrdiff_t padded = m_width + 4;
        std::vector<float> sum3(static_cast<std::size_t>(padded)), count3(sum3.size()), sum5(sum3.size()), count5(sum3.size());
        const std::ptrdiff_t c0 = std::max<std::ptrdiff_t>(0, m_x0 - 2);
        const std::ptrdiff_t c1 = std::min<std::ptrdiff_t>(w, m_x0 + m_width + 2);
        const std::ptrdiff_t shift = c0 - (m_x0 - 2);
        // Adds (sign 1) or takes away (sign -1) row sy's noise-free samples and their count to or
        // from the sums of a window: whole numbers, so the running sums stay exact.
        const auto slide = [&](std::ptrdiff_t sy, float sign, std::vector<float>& sums, std::vector<float>& counts) {
            if (sy < 0 || sy >= m_plane.height)
                return;
            const std::uint16_t* __restrict values = m_plane.values + sy * w + c0;
            const std::uint8_t* __restrict noisy = m_noisy + sy * w + c0;
            float* __restrict s = sums.data() + shift;
            float* __restrict n = counts.data() + shift;
            for (std::ptrdiff_t x = 0; x < c1 - c0; ++x) {
                const float clean = sign * static_cast<float>(1 - noisy[x]);
                s[x] += clean * static_cast<float>(values[x]);
                n[x] += clean;
            }
        };
        for (std::ptrdiff_t sy = m_y0 - 2; sy <= m_y0 + 1; ++sy) {
            slide(sy, 1, sum5, count5);
            if (sy >= m_y0 - 1 && sy <= m_y0)
                slide(sy, 1, sum3, count3);
        }
        for (std::ptrdiff_t y = 0; y < m_height; ++y) {
            const std::ptrdiff_t gy = m_y0 + y;
            slide(gy + 2, 1, sum5, count5);
            slide(gy + 1, 1, sum3, count3);
            const std::uint16_t* values = m_plane.values + gy * w + m_x0;
            const std::uint8_t* noisy = m_noisy + gy * w + m_x0;
            float* out = Values(y);
            std::int32_t* impulse = Impulses(y);
            for (std::ptrdiff_t x = 0; x < m_width; ++x) {
                impulse[x] = noisy[x];
                out[x] = static_cast<float>(values[x]);
            }
            if (EstimateRow(sum3.data() + 2, count3.data() + 2, sum5.data() + 2, count5.data() + 2, impulse, out, m_width) > 0) {
                for (std::ptrdiff_t x = 0; x < m_width; ++x) {
                    if (out[x] < 0)
                        out[x] = FarMean(m_plane, m_noisy, m_x0 + x, gy);
                }
            }
            for (std::ptrdiff_t k = 1; k <= kReach; ++k) {
                out[-k] = out[0];
                out[m_width - 1 + k] = out[m_width - 1];
            }
            slide(gy - 2, -1, sum5, count5);
            slide(gy - 1, -1, sum3, count3);
        }
    }

    // The tile's samples into `out` (the plane's layout): each impulse refined once from the
    // estimates around it and rounded, the others as they were.
    void Write(RestorationTile tile, std::uint16_t* out)
    {
        const std::ptrdiff_t w = m_plane.width;
        const auto top = static_cast<float>(m_plane.top);
        const CubicRule cubic{255.0f / top};
        const std::ptrdiff_t width = tile.x1 - tile.x0;
        std::vector<float> refined(static_cast<std::size_t>(width));
        for (std::ptrdiff_t gy = tile.y0; gy < tile.y1; ++gy) {
            const std::ptrdiff_t y = gy - m_y0;
            const std::ptrdiff_t x = tile.x0 - m_x0;
            const auto row = [&](std::ptrdiff_t dy) { return Values(std::clamp<std::ptrdiff_t>(y + dy, 0, m_height - 1)) + x; };
            const float* rows[5] = {row(-2), row(-1), row(0), row(1), row(2)};
            const std::int32_t* impulse = Impulses(y) + x;
            cubic.Row(rows, impulse, refined.data(), width);
            const std::uint16_t* original = m_plane.values + gy * w + tile.x0;
            std::uint16_t* target = out + gy * w + tile.x0;
            for (std::ptrdiff_t k = 0; k < width; ++k) {
                const float rounded = std::min(std::max(std::nearbyint(refined[k]), 0.0f), top);
                target[k] = impulse[k] ? static_cast<std::uint16_t>(rounded) : original[k];
            }
        }
    }

private:
    float* Values(std::ptrdiff_t y) { return m_values.data() + y * m_stride + kReach; }
    std::int32_t* Impulses(std::ptrdiff_t y) { return m_impulse.data() + y * m_stride + kReach; }

    const SamplePlane& m_plane;
    const std::uint8_t* m_noisy;
    // The buffer: columns [m_x0, m_x0 + m_width), rows [m_y0, m_y0 + m_height) of the plane.
    std::ptrdiff_t m_x0, m_y0, m_width, m_height, m_stride;
    std::vector<float> m_values;
    std::vector<std::int32_t> m_impulse;  // 1 at an impulse: as wide as a float, for the vectors
};

void RestoreTileBody(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile, std::uint16_t* out)
{
    CTileBuffer buffer(plane, noisy, tile);
    buffer.Estimate();
    buffer.Write(tile, out);
}

}  // namespace
