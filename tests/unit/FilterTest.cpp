#include "quelmar/filter/MedianFilter.h"
#include "shared/parallel/CThreadPool.h"
#include "tests/support/KernelFormTest.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture drawn with '#' (red) on '.' (blue), every pixel with its own alpha so that a
// changed alpha or a mixed-up channel shows.
void Draw(CRgbaImage& image, const std::vector<std::string>& rows)
{
    const auto width = static_cast<std::int32_t>(rows[0].size());
    const auto height = static_cast<std::int32_t>(rows.size());
    ASSERT_TRUE(image.Create(width, height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto alpha = static_cast<std::uint8_t>(17 * (y * width + x) + 3);
            image.m_pData[y * width + x] = rows[y][x] == '#' ? Rgba(250, 10, 40, alpha) : Rgba(5, 60, 200, alpha);
        }
    }
}

std::vector<std::string> Picture(const CRgbaImage& image)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < image.m_nHeight; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < image.m_nWidth; ++x) {
            const std::uint32_t colour = image.m_pData[y * image.m_nWidth + x] & 0x00FFFFFF;
            row += colour == Rgba(250, 10, 40, 0) ? '#' : colour == Rgba(5, 60, 200, 0) ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Every form of the filter: the plain one and each fast kernel.
class EveryForm : public KernelFormTest<FilterKernelAvailable>
{
protected:
    bool Filter(CRgbaImage& image)
    {
        return GetParam().reference ? FilterImageReference(image) : FilterImage(image, GetParam().kernel);
    }
};

class FastForm : public EveryForm
{
};

// Records every request and release, and refuses the request with the given number (from 1).
class RecordingAllocator final : public CPlaneAllocator
{
public:
    explicit RecordingAllocator(int refuse = 0) : m_refuse(refuse) {}

    void* Allocate(std::uint64_t bytes) override
    {
        log += 'A';
        log += std::to_string(bytes);
        log += ' ';
        if (++m_requests == m_refuse)
            return nullptr;
        void* block = CPlaneAllocator::Allocate(bytes);
        live += bytes;
        peak = std::max(peak, live);
        m_sizes.push_back({block, bytes});
        return block;
    }
    void Free(void* block) override
    {
        log += "F ";
        for (auto& [b, bytes] : m_sizes) {
            if (b == block) {
                live -= bytes;
                b = nullptr;
            }
        }
        CPlaneAllocator::Free(block);
    }

    std::string log;
    std::uint64_t live = 0;
    std::uint64_t peak = 0;

private:
    int m_refuse;
    int m_requests = 0;
    std::vector<std::pair<void*, std::uint64_t>> m_sizes;
};

}  // namespace

TEST(SelectMedian, ReturnsTheElementOfRankHalfN)
{
    struct Case
    {
        std::vector<std::int16_t> values;
        std::int16_t median;
    };
    const Case cases[] = {
        {{5, 1, 5, 1, 3}, 3},
        {{2, 2, 7}, 2},
        {{9, 0, 4}, 4},
        {{7}, 7},
        {{255, 0, 255, 0, 255}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        auto values = c.values;
        const int n = static_cast<int>(values.size());
        EXPECT_EQ(SelectMedian(values.data(), n), c.median);
        // The first n/2 + 1 places hold the smallest values in ascending order.
        auto sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::equal(values.begin(), values.begin() + n / 2 + 1, sorted.begin()));
        EXPECT_TRUE(std::is_permutation(values.begin(), values.end(), c.values.begin()));
    }
}

TEST_P(EveryForm, ImpulseGoesEverywhereExceptInTheCorners)
{
    const int width = 5;
    const int height = 4;
    for (int at = 0; at < width * height; ++at) {
        std::vector<std::string> rows(height, std::string(width, '.'));
        rows[at / width][at % width] = '#';
        CRgbaImage image;
        Draw(image, rows);
        CRgbaImage before;
        EXPECT_TRUE(CopyImage(image, before));
        EXPECT_TRUE(Filter(image));
        const bool corner = (at / width == 0 || at / width == height - 1) && (at % width == 0 || at % width == width - 1);
        if (!corner)
            rows[at / width][at % width] = '.';
        EXPECT_EQ(Picture(image), rows) << "impulse at " << at;
        for (int i = 0; i < width * height; ++i)
            EXPECT_EQ(image.m_pData[i] >> 24, before.m_pData[i] >> 24) << "alpha of pixel " << i;
    }
}

TEST_P(EveryForm, KeepsLinesAndCornersAndShortensSegments)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"horizontal line", {"......", "######", "......", "......"}, {"......", "######", "......", "......"}},
        {"vertical line", {"..#..", "..#..", "..#..", "..#.."}, {"..#..", "..#..", "..#..", "..#.."}},
        {"diagonal line", {"#....", ".#...", "..#..", "...#.", "....#"}, {"#....", ".#...", "..#..", "...#.", "....#"}},
        {"segment of five", {".........", ".#####...", "........."}, {".........", "..###....", "........."}},
        {"rectangle", {".......", ".###...", ".###...", ".###...", "......."},
         {".......", ".###...", ".###...", ".###...", "......."}},
        {"2x2 block in a corner", {"##...", "##...", "....."}, {"##...", "##...", "....."}},
        {"checkerboard", {"#.#.", ".#.#", "#.#.", ".#.#"}, {"#.#.", ".#.#", "#.#.", ".#.#"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRgbaImage image;
        Draw(image, c.before);
        EXPECT_TRUE(Filter(image));
        EXPECT_EQ(Picture(image), c.after);
    }
}

TEST_P(EveryForm, LeavesOnePixelWideOrHighImagesUnchanged)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {1, 2}, {2, 1}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        CRgbaImage image;
        MakeRandom(image, w, h, 11u * w + h, 99);
        const auto before = Pixels(image);
        EXPECT_TRUE(Filter(image));
        EXPECT_EQ(Pixels(image), before);
    }
}

TEST_P(EveryForm, LeavesAnEmptyImageAloneAndSucceeds)
{
    CRgbaImage image;
    EXPECT_TRUE(Filter(image));
    EXPECT_EQ(image.m_pData, nullptr);
    EXPECT_EQ(image.m_nWidth, 0);
}

TEST_P(EveryForm, FiltersChannelsIndependentlyAndNeverAlpha)
{
    // Red holds an impulse at (2,2), green a vertical line, blue a segment; alpha is random.
    CRgbaImage image;
    MakeRandom(image, 6, 5, 5);
    std::vector<std::uint8_t> alphas;
    for (int i = 0; i < 30; ++i) {
        const int x = i % 6;
        const int y = i / 6;
        const std::uint8_t red = x == 2 && y == 2 ? 200 : 10;
        const std::uint8_t green = x == 4 ? 90 : 20;
        const std::uint8_t blue = y == 1 && x >= 1 && x <= 3 ? 70 : 30;
        alphas.push_back(static_cast<std::uint8_t>(image.m_pData[i] >> 24));
        image.m_pData[i] = Rgba(red, green, blue, alphas.back());
    }
    ASSERT_TRUE(Filter(image));
    for (int i = 0; i < 30; ++i) {
        const int x = i % 6;
        const int y = i / 6;
        EXPECT_EQ(image.m_pData[i], Rgba(10, x == 4 ? 90 : 20, y == 1 && x == 2 ? 70 : 30, alphas[i])) << i;
    }
}

TEST_P(FastForm, EqualsTheReferenceOnImagesOfAwkwardSizes)
{
    const std::pair<int, int> sizes[] = {{1, 1},  {1, 17}, {17, 1}, {2, 2},  {3, 3},  {4, 4},  {5, 3},
                                         {7, 9},  {8, 8},  {9, 5},  {15, 4}, {16, 3}, {17, 6}, {31, 7},
                                         {33, 5}, {63, 3}, {65, 9}, {100, 37}};
    for (const auto& [w, h] : sizes) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " seed " << seed);
            CRgbaImage fast;
            MakeRandom(fast, w, h, seed * 1000 + w * 31 + h, static_cast<std::uint8_t>(seed * 77));
            // Few distinct values make ties, which the networks must settle as the sort does.
            if (seed == 2) {
                for (auto* p = fast.m_pData; p != fast.m_pData + w * h; ++p)
                    *p &= 0xFF808080u;
            }
            CRgbaImage reference;
            EXPECT_TRUE(CopyImage(fast, reference));
            EXPECT_TRUE(Filter(fast));
            EXPECT_TRUE(FilterImageReference(reference));
            EXPECT_EQ(Pixels(fast), Pixels(reference));
        }
    }
}

// The fast form is a network of min and max only, and so is any order statistic: two such
// networks that agree on every input of two levels agree on all inputs. A 3x3 image holds one
// whole window around its centre; each channel carries a different 9-bit pattern.
TEST_P(FastForm, AgreesWithTheReferenceOnEveryTwoLevelWindow)
{
    for (std::uint32_t pattern = 0; pattern < 512; ++pattern) {
        CRgbaImage fast;
        ASSERT_TRUE(fast.Create(3, 3));
        for (int i = 0; i < 9; ++i) {
            const auto level = [&](std::uint32_t bits) { return static_cast<std::uint8_t>((bits >> i) & 1 ? 201 : 7); };
            fast.m_pData[i] = Rgba(level(pattern), level(~pattern), level(pattern * 37 + 11), static_cast<std::uint8_t>(i));
        }
        CRgbaImage reference;
        ASSERT_TRUE(CopyImage(fast, reference));
        ASSERT_TRUE(Filter(fast));
        ASSERT_TRUE(FilterImageReference(reference));
        ASSERT_EQ(Pixels(fast), Pixels(reference)) << "pattern " << pattern;
    }
}

TEST_P(FastForm, TwoPassesEqualTwoReferencePasses)
{
    CRgbaImage fast;
    MakeF(fast, 23, 11);
    CRgbaImage noisy;
    MakeRandom(noisy, 23, 11, 42);
    for (int i = 0; i < 23 * 11; i += 3)
        fast.m_pData[i] = noisy.m_pData[i];
    CRgbaImage reference;
    ASSERT_TRUE(CopyImage(fast, reference));
    CRgbaImage once;
    ASSERT_TRUE(CopyImage(fast, once));
    ASSERT_TRUE(FilterImageReference(once));
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(Filter(fast));
        ASSERT_TRUE(FilterImageReference(reference));
    }
    EXPECT_EQ(Pixels(fast), Pixels(reference));
    EXPECT_NE(Pixels(fast), Pixels(once));  // the second pass did change something
}

// Bands of rows on several threads: every band reads its neighbours' edge rows as they were
// before the pass. Sizes around the vector widths (4, 8, 16 pixels) and heights that give bands
// of one or two rows, smaller than the 3-row window.
TEST_P(FastForm, BandsOnOneTwoAndThreeThreadsEqualTheReference)
{
    const std::pair<int, int> sizes[] = {{1, 1},  {1, 23}, {23, 1},  {2, 2},  {3, 2},  {5, 3},   {15, 4}, {16, 5},
                                         {17, 6}, {31, 7}, {32, 12}, {33, 9}, {47, 2}, {64, 13}, {65, 3}, {100, 37}};
    CThreadPool pool(3);
    for (const auto& [w, h] : sizes) {
        CRgbaImage original;
        MakeRandom(original, w, h, static_cast<std::uint32_t>(w * 131 + h), 40);
        CRgbaImage reference;
        CopyImage(original, reference);
        ASSERT_TRUE(FilterImageReference(reference));
        for (const unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " on " << threads << " threads");
            CRgbaImage banded;
            CopyImage(original, banded);
            ASSERT_TRUE(FilterImage(banded, GetParam().kernel, CPlaneAllocator::Default(), ThreadUse{&pool, threads}));
            EXPECT_EQ(Pixels(banded), Pixels(reference));
        }
    }
}

TEST_P(FastForm, FailsWithoutItsWorkingMemoryAndTouchesNothing)
{
    // Wide enough that its row copies do not fit the local buffer; every band's copies are one
    // request.
    CThreadPool pool(3);
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CRgbaImage image;
        MakeRandom(image, 700, 3, 3);
        const auto before = Pixels(image);
        RecordingAllocator refuseFirst(1);
        EXPECT_FALSE(FilterImage(image, GetParam().kernel, refuseFirst, ThreadUse{&pool, threads}));
        EXPECT_EQ(refuseFirst.log.rfind('A'), 0u) << "one request, refused: " << refuseFirst.log;
        EXPECT_EQ(Pixels(image), before);
    }
}

TEST_P(FastForm, StaysWithinThePlainFormsMemoryAtEverySize)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {5, 4}, {1, 3000}, {3000, 1}, {3000, 2}, {2, 3000}, {700, 3}, {400, 400}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        CRgbaImage image;
        MakeRandom(image, w, h, 8);
        RecordingAllocator allocator;
        EXPECT_TRUE(FilterImage(image, GetParam().kernel, allocator));
        EXPECT_LE(allocator.peak, 2ull * w * h + 2ull * (w + 2) * (h + 2));
        EXPECT_EQ(allocator.live, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Filter, EveryForm, testing::ValuesIn(EveryKernelForm()), KernelFormName);
INSTANTIATE_TEST_SUITE_P(Filter, FastForm, testing::ValuesIn(FastKernelForms()), KernelFormName);

TEST(FilterReference, WorksInTheDescribedOrderWithOnePaddedPlaneAtATime)
{
    CRgbaImage image;
    MakeRandom(image, 5, 4, 1);
    RecordingAllocator allocator;
    ASSERT_TRUE(FilterImageReference(image, allocator));
    // The working plane (2 x 5 x 4 bytes), then for each channel a padded plane of 2 x 7 x 6
    // bytes that is freed before the next; the working plane last.
    EXPECT_EQ(allocator.log, "A40 A84 F A84 F A84 F F ");
    EXPECT_EQ(allocator.peak, 40u + 84u);
}

TEST(FilterReference, WithoutAWorkingPlaneFailsAndTouchesNothing)
{
    CRgbaImage image;
    MakeRandom(image, 6, 6, 2);
    const auto before = Pixels(image);
    RecordingAllocator refuseFirst(1);
    EXPECT_FALSE(FilterImageReference(image, refuseFirst));
    EXPECT_EQ(Pixels(image), before);
}

TEST(FilterReference, WithoutAPaddedPlaneLeavesThatChannelAndFiltersTheOthers)
{
    CRgbaImage image;
    MakeRandom(image, 8, 6, 4);
    CRgbaImage filtered;
    ASSERT_TRUE(CopyImage(image, filtered));
    ASSERT_TRUE(FilterImageReference(filtered));
    const auto before = Pixels(image);
    RecordingAllocator refuseGreen(3);  // working plane, red's padded plane, green's
    EXPECT_TRUE(FilterImageReference(image, refuseGreen));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::uint32_t green = 0x0000FF00u;
        EXPECT_EQ(image.m_pData[i] & green, before[i] & green) << i;
        EXPECT_EQ(image.m_pData[i] & ~green, filtered.m_pData[i] & ~green) << i;
    }
    EXPECT_NE(Pixels(image), before);
}

// Sizes the filter's planes cannot describe in 32-bit byte counts, given to a record whose
// array is only a few pixels: nothing may be read or written.
TEST(Filter, RefusesPlanesWhoseByteCountExceeds32Bits)
{
    struct Case
    {
        std::int32_t side;
        bool result;
    };
    // 46341^2 pixels need a working plane over 4 GiB: false. At 46339^2 the working plane fits
    // but no padded plane does, so every channel stays and the result is true.
    const Case cases[] = {{46341, false}, {46339, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        CRgbaImage image;
        MakeRandom(image, 2, 2, 6);
        const auto before = Pixels(image);
        image.m_nWidth = c.side;
        image.m_nHeight = c.side;
        EXPECT_EQ(FilterImage(image), c.result) << c.side;
        if (!c.result) {
            EXPECT_FALSE(FilterImageReference(image)) << c.side;
        }
        image.m_nWidth = 2;
        image.m_nHeight = 2;
        EXPECT_EQ(Pixels(image), before) << c.side;
    }
}
