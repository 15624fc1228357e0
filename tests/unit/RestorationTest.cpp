// The detection-based restoration: how well it restores across noise levels in both noise
// models, that genuine black and white stay as they are, and its layouts and refusals.

#include "quelmar/filter/ImpulseRestoration.h"

#include "quelmar/filter/ImpulseRegions.h"

#include "mottlix/noise/NoiseGenerator.h"
#include "mottlix/noise/NoiseSamples.h"
#include "shared/image/BmpCodec.h"
#include "shared/image/ImageMetrics.h"
#include "shared/image/SampleImage.h"
#include "shared/parallel/CThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A smooth picture with edges: gradients, a ring of stripes and a dark disc, no sample at 0 or
// at the top, so that every extreme after the noise is an impulse.
void MakeScene(CSampleImage& picture, int width, int height, int channels, int depth)
{
    ASSERT_TRUE(picture.Create(width, height, channels, depth));
    const SampleView& v = picture.View();
    const double top = v.MaxSample();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x - width / 2.0, y - height / 2.0);
            const double stripes = std::sin(r / 2.5) > 0 ? 0.25 : 0.0;
            const double disc = r < height / 6.0 ? -0.3 : 0.0;
            for (int c = 0; c < v.ColourChannels(); ++c) {
                const double base = 0.35 + 0.3 * x / width + 0.1 * c * y / height + stripes + disc;
                v.SetSample(x, y, c, static_cast<std::uint32_t>(std::lround(std::clamp(base, 0.02, 0.98) * top)));
            }
            if (v.HasAlpha())
                v.SetSample(x, y, channels - 1, static_cast<std::uint32_t>((x * 7 + y) % 256 * (depth == 16 ? 257 : 1)));
        }
    }
}

enum class Model { Whole, Channel };

// Whole pixels black or white as the noise program makes them, or salt and pepper per colour
// sample as other tools do.
void AddNoise(const CSampleImage& clean, CSampleImage& noisy, int level, Model model)
{
    ASSERT_TRUE(noisy.CreateCopy(clean.View()));
    if (model == Model::Whole) {
        CNoiseGenerator generator(7);
        ASSERT_TRUE(CorruptSamples(clean.View(), noisy.View(), level, generator));
        return;
    }
    const SampleView& v = noisy.View();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> roll(0, 100);
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            for (int c = 0; c < v.ColourChannels(); ++c) {
                const double r = roll(random);
                if (r < level)
                    v.SetSample(x, y, c, r < level / 2.0 ? 0 : v.MaxSample());
            }
}

double Psnr(const CSampleImage& a, const CSampleImage& b)
{
    ImageMetrics metrics;
    EXPECT_TRUE(MeasureImages(a.View(), b.View(), metrics));
    return metrics.psnr;
}

std::uint64_t ChangedPixels(const CSampleImage& a, const CSampleImage& b)
{
    ImageMetrics metrics;
    EXPECT_TRUE(MeasureImages(a.View(), b.View(), metrics));
    return metrics.differing;
}

struct LevelCase
{
    int level;
    double floor;  // dB; found once from the method, a little below, to catch regressions
};

// The scene at 96 x 80: what the restoration reaches, a margin below.
constexpr LevelCase kLevels[] = {
    {1, 46}, {10, 36}, {30, 31}, {50, 28}, {70, 25.5}, {90, 21.5}, {95, 19.5},
};

}  // namespace

TEST(Restoration, RestoresEveryLevelInBothNoiseModels)
{
    for (const int depth : {8, 16}) {
        for (const int channels : {1, 3, 4}) {
            CSampleImage clean;
            MakeScene(clean, 96, 80, channels, depth);
            for (const Model model : {Model::Whole, Model::Channel}) {
                for (const LevelCase& c : kLevels) {
                    SCOPED_TRACE(testing::Message() << depth << "-bit, " << channels << " channels, "
                                                    << (model == Model::Whole ? "whole pixels" : "per channel") << ", " << c.level << "%");
                    CSampleImage noisy;
                    AddNoise(clean, noisy, c.level, model);
                    ASSERT_TRUE(RestoreImpulses(noisy.View()));
                    EXPECT_GE(Psnr(clean, noisy), c.floor);
                }
            }
        }
    }
}

// The samples are the same whatever the kernel, the threads and the bands, against the plain
// kernel on one thread with the picture as one band.
TEST(Restoration, SameSamplesForEveryKernelThreadCountAndBand)
{
    CThreadPool pool(3);
    const ThreadUse alone;
    const ThreadUse shared{&pool, 3};
    struct WorkCase
    {
        VectorKernel kernel;
        bool pooled;
        std::int32_t rows;
    };
    // Bands narrower than what their work reads around them, of one row, of odd heights, and one
    // per picture.
    constexpr WorkCase kWork[] = {
        {VectorKernel::Best, true, 256}, {VectorKernel::Sse2, false, 7},  {VectorKernel::Avx2, true, 33},
        {VectorKernel::Avx512, true, 1}, {VectorKernel::Avx2, false, 16}, {VectorKernel::Portable, true, 50},
    };
    struct Layout
    {
        int channels, depth;
    };
    for (const Layout layout : {Layout{3, 8}, Layout{2, 16}}) {
        CSampleImage clean;
        MakeScene(clean, 71, 53, layout.channels, layout.depth);
        for (const Model model : {Model::Whole, Model::Channel}) {
            for (const int level : {10, 50, 90}) {
                CSampleImage noisy;
                AddNoise(clean, noisy, level, model);
                CSampleImage expected;
                ASSERT_TRUE(expected.CreateCopy(noisy.View()));
                ASSERT_TRUE(RestoreImpulses(expected.View(), RestorationWork{VectorKernel::Portable, alone, 1 << 20}));
                for (const WorkCase& work : kWork) {
                    SCOPED_TRACE(testing::Message() << layout.depth << "-bit, " << layout.channels << " channels, " << level
                                                    << "%, kernel " << static_cast<int>(work.kernel) << ", rows " << work.rows
                                                    << (work.pooled ? ", 3 threads" : ", 1 thread"));
                    CSampleImage restored;
                    ASSERT_TRUE(restored.CreateCopy(noisy.View()));
                    ASSERT_TRUE(RestoreImpulses(restored.View(), RestorationWork{work.kernel, work.pooled ? shared : alone, work.rows}));
                    EXPECT_EQ(ChangedPixels(expected, restored), 0u);
                }
            }
        }
    }
}

// Every size from 1 to 11 each way, at a noise that leaves few noise-free samples: the edges
// and the bands narrower than what their work reads, alike for every kernel.
TEST(Restoration, SmallPicturesComeOutTheSameForEveryKernelAndBand)
{
    for (int height = 1; height <= 11; ++height) {
        for (int width = 1; width <= 11; ++width) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            CSampleImage clean;
            MakeScene(clean, width, height, 3, 8);
            CSampleImage noisy;
            AddNoise(clean, noisy, 70, Model::Channel);
            CSampleImage expected;
            ASSERT_TRUE(expected.CreateCopy(noisy.View()));
            ASSERT_TRUE(RestoreImpulses(expected.View(), RestorationWork{VectorKernel::Portable, ThreadUse{}, 1 << 20}));
            EXPECT_GT(ChangedPixels(noisy, expected), 0u);
            for (const auto& [kernel, rows] : {std::pair{VectorKernel::Best, 1}, std::pair{VectorKernel::Avx2, 2}, std::pair{VectorKernel::Sse2, 5}}) {
                CSampleImage restored;
                ASSERT_TRUE(restored.CreateCopy(noisy.View()));
                ASSERT_TRUE(RestoreImpulses(restored.View(), RestorationWork{kernel, ThreadUse{}, rows}));
                EXPECT_EQ(ChangedPixels(expected, restored), 0u) << "kernel " << static_cast<int>(kernel) << ", rows " << rows;
            }
        }
    }
}

// The counts the density is estimated from, over the rows a multiple of a step: the same for
// every band and kernel, and those of the counted rows alone, each with its neighbours.
TEST(Restoration, CountsTheSameRowsForEveryBandAndKernel)
{
    CSampleImage clean;
    MakeScene(clean, 37, 29, 1, 8);
    CSampleImage noisy;
    AddNoise(clean, noisy, 30, Model::Channel);
    const SampleView& v = noisy.View();
    std::vector<std::uint8_t> values;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            values.push_back(static_cast<std::uint8_t>(v.Sample(x, y, 0)));
    const SamplePlane plane{values.data(), v.width, v.height, 255};
    const ExtremeBounds bounds = ExtremeBoundsOf(plane);
    ImpulseScratch scratch(plane.width, plane.height);
    const auto same = [](const ExtremeCounts& a, const ExtremeCounts& b) {
        for (int e = 0; e < 2; ++e)
            if (a.candidates[e] != b.candidates[e] || a.isolated[e] != b.isolated[e] || a.inside[e] != b.inside[e])
                return false;
        return a.samples == b.samples;
    };
    for (const std::int32_t step : {1, 2, 3, 7, 40}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const ExtremeCounts whole = CountExtremesPortable(plane, bounds, 0, plane.height, step, scratch);
        ExtremeCounts rows;
        for (std::int32_t y = 0; y < plane.height; y += step)
            rows.Add(CountExtremesPortable(plane, bounds, y, y + 1, 1, scratch));
        EXPECT_TRUE(same(whole, rows));
        EXPECT_EQ(whole.samples, static_cast<std::uint64_t>((plane.height + step - 1) / step * plane.width));
        EXPECT_GT(whole.candidates[0] + whole.candidates[1], 0u);
        for (const VectorKernel kernel : {VectorKernel::Portable, VectorKernel::Sse2, VectorKernel::Avx2, VectorKernel::Avx512}) {
            for (const std::int32_t band : {1, 2, 5, 29}) {
                ExtremeCounts banded;
                for (std::int32_t y = 0; y < plane.height; y += band)
                    banded.Add(ExtremeCountKernelFor(kernel)(plane, bounds, y, std::min(plane.height, y + band), step, scratch));
                EXPECT_TRUE(same(whole, banded)) << "kernel " << static_cast<int>(kernel) << ", rows " << band;
            }
        }
    }
}

// The scene has no sample at an extreme, so every impulse is one: each is restored, and nothing
// else changes. Light noise, whose rows have their few impulses restored one by one (found 64
// columns at a time, then the rest), and heavier noise, whose rows are restored whole.
TEST(Restoration, ChangesEveryImpulseAndNothingElse)
{
    struct Case
    {
        int level, width;
    };
    for (const Case test : {Case{40, 64}, Case{5, 70}, Case{10, 131}}) {
        SCOPED_TRACE(testing::Message() << test.level << "%, " << test.width << " wide");
        CSampleImage clean;
        MakeScene(clean, test.width, 48, 4, 8);
        CSampleImage noisy;
        AddNoise(clean, noisy, test.level, Model::Channel);
        CSampleImage restored;
        ASSERT_TRUE(restored.CreateCopy(noisy.View()));
        ASSERT_TRUE(RestoreImpulses(restored.View()));
        const SampleView& n = noisy.View();
        const SampleView& r = restored.View();
        int impulses = 0;
        for (int y = 0; y < n.height; ++y)
            for (int x = 0; x < n.width; ++x)
                for (int c = 0; c < n.channels; ++c) {
                    const std::uint32_t before = n.Sample(x, y, c);
                    const bool impulse = c < 3 && (before == 0 || before == 255);
                    impulses += impulse;
                    EXPECT_EQ(before != r.Sample(x, y, c), impulse) << x << "," << y << "," << c;
                }
        EXPECT_GT(impulses, 0);
    }
}

// A page of black "text" on white with grey edges, as scanned: strokes, bars and dots of a few
// pixels.
void MakePage(CSampleImage& page)
{
    ASSERT_TRUE(page.Create(160, 120, 1, 8));
    const SampleView& v = page.View();
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            v.SetSample(x, y, 0, 255);
    std::mt19937 random(3);
    for (int line = 0; line < 8; ++line) {
        for (int x = 6; x < v.width - 12;) {
            const int top = 8 + line * 14;
            const int glyph = static_cast<int>(random() % 4);
            for (int y = top; y < top + 9; ++y)
                for (int dx = 0; dx < 6; ++dx) {
                    const bool stem = dx < 2;
                    const bool bar = (glyph & 1) != 0 && (y == top || y == top + 4);
                    const bool dot = glyph == 2 && y < top + 2 && dx >= 3 && dx < 5;
                    if (stem || bar || dot)
                        v.SetSample(x + dx, y, 0, 0);
                }
            // Grey where ink meets paper.
            for (int y = top; y < top + 9; ++y)
                if (v.Sample(x + 6, y, 0) == 255)
                    v.SetSample(x + 6, y, 0, 170);
            x += 9;
        }
    }
}

TEST(Restoration, LeavesGenuineBlackAndWhiteAlone)
{
    CSampleImage page;
    MakePage(page);
    CSampleImage restored;
    ASSERT_TRUE(restored.CreateCopy(page.View()));
    ASSERT_TRUE(RestoreImpulses(restored.View()));
    EXPECT_EQ(ChangedPixels(page, restored), 0u);

    // Inverted, white on black, the same.
    const SampleView& v = page.View();
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            v.SetSample(x, y, 0, 255 - v.Sample(x, y, 0));
    ASSERT_TRUE(restored.CreateCopy(page.View()));
    ASSERT_TRUE(RestoreImpulses(restored.View()));
    EXPECT_EQ(ChangedPixels(page, restored), 0u);
}

TEST(Restoration, ChangesAlmostNothingOfACleanPhotograph)
{
    std::ifstream file(std::string(RESTORATION_SAMPLES) + "/astronaut.bmp", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    CRgbaImage astronaut;
    ASSERT_EQ(DecodeBmp(bytes, astronaut), BmpResult::Ok);
    CRgbaImage restored;
    ASSERT_TRUE(CopyImage(astronaut, restored));
    ASSERT_TRUE(RestoreImpulses(ViewOf(restored)));
    ImageMetrics metrics;
    ASSERT_TRUE(MeasureImages(ViewOf(astronaut), ViewOf(restored), metrics));
    const auto pixels = static_cast<std::uint64_t>(astronaut.m_nWidth) * static_cast<std::uint64_t>(astronaut.m_nHeight);
    EXPECT_LE(metrics.differing, pixels / 1000);
}

TEST(Restoration, RefusesAViewItCannotWorkOn)
{
    CSampleImage picture;
    MakeScene(picture, 8, 8, 3, 8);
    SampleView bad = picture.View();
    bad.channels = 5;
    EXPECT_FALSE(RestoreImpulses(bad));
    bad = picture.View();
    bad.data = nullptr;
    EXPECT_FALSE(RestoreImpulses(bad));
    EXPECT_FALSE(RestoreImpulses(picture.View(), RestorationWork{VectorKernel::Best, ThreadUse{}, 0}));
    // A picture of one pixel, all impulse: nothing to restore from, and nothing breaks.
    CSampleImage one;
    ASSERT_TRUE(one.Create(1, 1, 3, 16));
    one.View().SetSample(0, 0, 0, 0);
    one.View().SetSample(0, 0, 1, 65535);
    one.View().SetSample(0, 0, 2, 0);
    EXPECT_TRUE(RestoreImpulses(one.View()));
}
