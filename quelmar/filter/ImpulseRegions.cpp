#include "quelmar/filter/ImpulseRegions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Samples within this many 255ths of an extreme count as part of a region of it.
constexpr std::uint32_t kNearExtreme = 4;
// Regions larger than this share of the picture are genuine whatever the noise: the density is
// estimated without them.
constexpr std::size_t kHugeShare = 100;
constexpr std::size_t kHugeAtLeast = 64;

// The size of region that random impulses of density q (one extreme) reach in 1 of 1000 of their
// samples, 4-connected, measured on pictures of 512 x 512 random samples.
constexpr std::array<std::pair<double, double>, 12> kNoiseRegions{{
    {0.0, 1},   {0.05, 5},   {0.1, 7},    {0.15, 11},  {0.2, 17},    {0.25, 22},
    {0.3, 36},  {0.35, 61},  {0.4, 137},  {0.45, 253}, {0.475, 293}, {0.5, 565},
}};

std::size_t RegionThreshold(double density)
{
    double size = kNoiseRegions.back().second;
    for (std::size_t i = 1; i < kNoiseRegions.size(); ++i) {
        const auto [q0, s0] = kNoiseRegions[i - 1];
        const auto [q1, s1] = kNoiseRegions[i];
        if (density <= q1) {
            size = density <= q0 ? s0 : s0 + (s1 - s0) * (density - q0) / (q1 - q0);
            break;
        }
    }
    return std::max<std::size_t>(3, static_cast<std::size_t>(std::ceil(3 * size)));
}

// The 4-connected regions of the samples in [low, high], as runs along rows joined to the runs
// above them that they touch (union-find). The picture is read row by row, in order, and the
// rows are scanned a 64-bit word of samples at a time.
class CRunRegions
{
public:
    struct Run
    {
        std::uint32_t begin, end;  // columns [begin, end)
        std::uint32_t parent;
        std::uint32_t size;  // of the region, at its root
    };

    CRunRegions(const SamplePlane& plane, std::uint32_t low, std::uint32_t high)
        : m_width(static_cast<std::size_t>(plane.width)), m_words((m_width + 63) / 64)
    {
        // The rows as bits first, so that the runs are counted and their memory had at once.
        const auto h = static_cast<std::size_t>(plane.height);
        std::vector<std::uint64_t> bits(m_words * h);
        std::vector<std::uint8_t> inside(m_words * 64, 0);
        std::size_t count = 0;
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint16_t* row = plane.values + y * m_width;
            // One unsigned comparison for both bounds, so that the loop is vectorised.
            const auto span = static_cast<std::uint16_t>(high - low);
            for (std::size_t x = 0; x < m_width; ++x)
                inside[x] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(row[x] - low) <= span);
            std::uint64_t carry = 0;
            for (std::size_t k = 0; k < m_words; ++k) {
                const std::uint64_t word = PackBits(inside.data() + k * 64);
                bits[y * m_words + k] = word;
                count += static_cast<std::size_t>(std::popcount(word & ~((word << 1) | carry)));
                carry = word >> 63;
            }
        }
        // A sample with no neighbour in the set is a region of its own: taken out of the runs.
        m_single.assign(bits.size(), 0);
        for (std::size_t y = 0; y < h; ++y) {
            std::uint64_t* row = bits.data() + y * m_words;
            const std::uint64_t* up = y > 0 ? row - m_words : nullptr;
            const std::uint64_t* down = y + 1 < h ? row + m_words : nullptr;
            for (std::size_t k = 0; k < m_words; ++k) {
                const std::uint64_t left = (row[k] << 1) | (k > 0 ? row[k - 1] >> 63 : 0);
                const std::uint64_t right = (row[k] >> 1) | (k + 1 < m_words ? row[k + 1] << 63 : 0);
                const std::uint64_t single =
                    row[k] & ~left & ~right & ~(up != nullptr ? up[k] : 0) & ~(down != nullptr ? down[k] : 0);
                m_single[y * m_words + k] = single;
                count -= static_cast<std::size_t>(std::popcount(single));
            }
        }
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] &= ~m_single[i];
        m_runs.reserve(count);
        m_rowRuns.resize(h + 1);
        std::size_t above = 0;
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t first = m_runs.size();
            m_rowRuns[y] = static_cast<std::uint32_t>(first);
            const std::uint64_t* row = bits.data() + y * m_words;
            for (std::size_t x = NextSet(row, 0); x < m_width;) {
                const std::size_t end = NextClear(row, x);
                const auto id = static_cast<std::uint32_t>(m_runs.size());
                m_runs.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(end), id, static_cast<std::uint32_t>(end - x)});
                // The runs above that share a column with this one.
                while (above < first && m_runs[above].end <= x)
                    ++above;
                for (std::size_t k = above; k < first && m_runs[k].begin < end; ++k)
                    Join(static_cast<std::uint32_t>(k), id);
                x = NextSet(row, end);
            }
            above = first;
        }
        m_rowRuns[h] = static_cast<std::uint32_t>(m_runs.size());
    }

    // f(row, begin, end, size of the region) for every run, the single samples among them.
    template <class F>
    void ForEachRun(const F& f)
    {
        for (std::size_t y = 0; y + 1 < m_rowRuns.size(); ++y) {
            for (std::uint32_t r = m_rowRuns[y]; r < m_rowRuns[y + 1]; ++r)
                f(y, m_runs[r].begin, m_runs[r].end, m_runs[Root(r)].size);
            for (std::size_t k = 0; k < m_words; ++k) {
                for (std::uint64_t word = m_single[y * m_words + k]; word != 0; word &= word - 1) {
                    const std::size_t x = k * 64 + static_cast<std::size_t>(std::countr_zero(word));
                    f(y, x, x + 1, std::size_t{1});
                }
            }
        }
    }

private:
    // 64 bytes of 0 or 1 as the bits of a word, the first byte lowest.
    static std::uint64_t PackBits(const std::uint8_t* bytes)
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t eight = 0;
            for (int b = 0; b < 8; ++b)
                eight |= static_cast<std::uint64_t>(bytes[k * 8 + b]) << (8 * b);
            // Gathers the low bit of each byte into the top byte.
            bits |= ((eight * 0x0102040810204080ull) >> 56) << (8 * k);
        }
        return bits;
    }
    // The first column from x on whose bit is set (clear), or the width.
    std::size_t NextSet(const std::uint64_t* row, std::size_t x) const { return Next(row, x, 0); }
    std::size_t NextClear(const std::uint64_t* row, std::size_t x) const { return Next(row, x, ~std::uint64_t{0}); }
    std::size_t Next(const std::uint64_t* row, std::size_t x, std::uint64_t flip) const
    {
        std::size_t k = x / 64;
        if (k >= m_words)
            return m_width;
        std::uint64_t word = (row[k] ^ flip) & (~std::uint64_t{0} << (x % 64));
        while (word == 0) {
            if (++k == m_words)
                return m_width;
            word = row[k] ^ flip;
        }
        return std::min(m_width, k * 64 + static_cast<std::size_t>(std::countr_zero(word)));
    }
    std::uint32_t Root(std::uint32_t r)
    {
        while (m_runs[r].parent != r) {
            m_runs[r].parent = m_runs[m_runs[r].parent].parent;
            r = m_runs[r].parent;
        }
        return r;
    }
    void Join(std::uint32_t a, std::uint32_t b)
    {
        a = Root(a);
        b = Root(b);
        if (a == b)
            return;
        if (a > b)
            std::swap(a, b);
        m_runs[b].parent = a;
        m_runs[a].size += m_runs[b].size;
    }

    std::size_t m_width;
    std::size_t m_words;
    std::vector<std::uint64_t> m_single;  // the samples alone, as bits, rows m_words words apart
    std::vector<Run> m_runs;
    std::vector<std::uint32_t> m_rowRuns;  // the first run of each row, then the end of the last
};

// The density of impulses at `extreme`, from the samples at it and the regions they belong to.
double NoiseDensity(const SamplePlane& plane, std::uint32_t extreme, CRunRegions& regions)
{
    const std::size_t n = plane.Size();
    const std::size_t huge = std::max(kHugeAtLeast, n / kHugeShare);
    const auto w = static_cast<std::size_t>(plane.width);
    std::size_t inHuge = 0;
    std::size_t outside = 0;
    std::size_t isolated = 0;
    regions.ForEachRun([&](std::size_t y, std::size_t begin, std::size_t end, std::size_t size) {
        std::size_t at = 0;
        for (std::size_t i = y * w + begin; i < y * w + end; ++i)
            at += plane.values[i] == extreme;
        (size > huge ? inHuge : outside) += at;
        isolated += size == 1 && at == 1;
    });
    const double share = static_cast<double>(outside) / static_cast<double>(std::max<std::size_t>(1, n - inHuge));
    if (share > 0.25)
        return share;
    // Random impulses of density q leave q (1 - q)^4 of all samples isolated: the root below 0.2,
    // where that rises, is the density. Genuine regions seldom leave a sample alone.
    const double alone = static_cast<double>(isolated) / static_cast<double>(n);
    double low = 0;
    double high = 0.2;
    for (int step = 0; step < 40; ++step) {
        const double q = (low + high) / 2;
        if (q * std::pow(1 - q, 4) < alone)
            low = q;
        else
            high = q;
    }
    return std::min(share, low);
}

}  // namespace

std::size_t MarkImpulses(const SamplePlane& plane, std::uint32_t extreme, std::uint8_t* noisy)
{
    const std::uint32_t near = kNearExtreme * plane.top / 255;
    const std::uint32_t low = extreme == 0 ? 0 : plane.top - near;
    const std::uint32_t high = extreme == 0 ? near : plane.top;
    CRunRegions regions(plane, low, high);
    const std::size_t threshold = RegionThreshold(NoiseDensity(plane, extreme, regions));
    const auto w = static_cast<std::size_t>(plane.width);
    std::size_t marked = 0;
    regions.ForEachRun([&](std::size_t y, std::size_t begin, std::size_t end, std::size_t size) {
        if (size >= threshold)
            return;
        for (std::size_t i = y * w + begin; i < y * w + end; ++i) {
            if (plane.values[i] == extreme) {
                noisy[i] = 1;
                ++marked;
            }
        }
    });
    return marked;
}
