// The operations on pictures of every layout: grey to RGBA, 8 and 16 bits, rows with padding.
// Each layout is filled from one RGBA picture (grey from its red, 16-bit samples as v x 257, an
// order-keeping map that takes 255 to 65535), so its results must be the programs' own on that
// picture, sample for sample.
#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseSamples.h"
#include "quelmar/filter/MedianFilter.h"
#include "quelmar/filter/MedianSamples.h"
#include "shared/image/SampleImage.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Layout
{
    int channels;
    int depth;
};

constexpr Layout kLayouts[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {1, 16}, {2, 16}, {3, 16}, {4, 16}};
constexpr std::size_t kPadding = 6;  // bytes after each row, never to be touched
constexpr std::uint8_t kPaddingByte = 0xA5;

std::uint32_t Channel(std::uint32_t pixel, int c)
{
    return (pixel >> (8 * c)) & 0xFF;
}

// Channel c of the view's layout taken from an RGBA pixel: the colours first, alpha last.
std::uint32_t SampleFrom(std::uint32_t pixel, const SampleView& view, int c)
{
    const int rgba = view.HasAlpha() && c == view.channels - 1 ? 3 : c;
    const std::uint32_t v = Channel(pixel, rgba);
    return view.depth == 16 ? v * 257 : v;
}

// A picture of the layout in memory of its own, rows padded.
struct Samples
{
    std::vector<std::uint8_t> bytes;
    SampleView view;

    Samples(const CRgbaImage& from, Layout layout)
    {
        view.width = from.m_nWidth;
        view.height = from.m_nHeight;
        view.channels = layout.channels;
        view.depth = layout.depth;
        view.stride = view.RowBytes() + kPadding;
        bytes.assign(view.stride * static_cast<std::size_t>(view.height), kPaddingByte);
        view.data = bytes.data();
        for (std::int32_t y = 0; y < view.height; ++y)
            for (std::int32_t x = 0; x < view.width; ++x)
                for (int c = 0; c < view.channels; ++c)
                    view.SetSample(x, y, c, SampleFrom(from.m_pData[y * view.width + x], view, c));
    }

    // How many samples differ from the picture's, plus padding bytes changed.
    int Mismatches(const CRgbaImage& expected) const
    {
        int wrong = 0;
        for (std::int32_t y = 0; y < view.height; ++y) {
            for (std::int32_t x = 0; x < view.width; ++x)
                for (int c = 0; c < view.channels; ++c)
                    wrong += view.Sample(x, y, c) != SampleFrom(expected.m_pData[y * view.width + x], view, c);
            for (std::size_t k = view.RowBytes(); k < view.stride; ++k)
                wrong += bytes[static_cast<std::size_t>(y) * view.stride + k] != kPaddingByte;
        }
        return wrong;
    }
};

// Alpha that varies from pixel to pixel, so that a filtered alpha channel would show.
void VaryAlpha(CRgbaImage& picture)
{
    for (std::int32_t i = 0; i < picture.m_nWidth * picture.m_nHeight; ++i)
        picture.m_pData[i] = (picture.m_pData[i] & 0xFFFFFFu) | static_cast<std::uint32_t>((i * 97 + 13) & 0xFF) << 24;
}

std::string Name(Layout layout)
{
    return std::to_string(layout.channels) + " channels, " + std::to_string(layout.depth) + " bits";
}

}  // namespace

TEST(SampleFilter, EveryLayoutGivesTheProgramsFilterOnEverySizeUpTo11)
{
    for (const Layout layout : kLayouts) {
        for (std::int32_t w = 1; w <= 11; ++w) {
            for (std::int32_t h : {1, 2, 3, 5, 11}) {
                SCOPED_TRACE(Name(layout) + ", " + std::to_string(w) + " x " + std::to_string(h));
                CRgbaImage picture;
                MakeRandom(picture, w, h, static_cast<std::uint32_t>(w * 37 + h));
                VaryAlpha(picture);
                Samples samples(picture, layout);
                ASSERT_TRUE(FilterSamplesReference(samples.view));
                ASSERT_TRUE(FilterImageReference(picture));
                EXPECT_EQ(samples.Mismatches(picture), 0);
            }
        }
    }
}

TEST(SampleFilter, RefusesAViewItCannotWorkOn)
{
    CRgbaImage picture;
    MakeRandom(picture, 4, 4, 1);
    SampleView view = ViewOf(picture);
    for (auto spoil : {+[](SampleView& v) { v.channels = 5; }, +[](SampleView& v) { v.depth = 12; },
                       +[](SampleView& v) { v.stride = 15; }, +[](SampleView& v) { v.data = nullptr; }}) {
        SampleView bad = view;
        spoil(bad);
        EXPECT_FALSE(FilterSamplesReference(bad));
    }
    EXPECT_TRUE(FilterSamplesReference(view));
}

TEST(SampleNoise, EveryLayoutGetsTheProgramsPatternFromTheSameSequence)
{
    for (const Layout layout : kLayouts) {
        for (const std::int32_t level : {0, 37, 100}) {
            SCOPED_TRACE(Name(layout) + ", level " + std::to_string(level));
            CRgbaImage picture;
            MakeRandom(picture, 13, 7, 5);
            VaryAlpha(picture);
            CRgbaImage expected;
            ASSERT_TRUE(CopyImage(picture, expected));
            const Samples source(picture, layout);
            Samples shown(picture, layout);
            CNoiseGenerator generator(9);
            CNoiseGenerator programs(9);
            ASSERT_TRUE(CorruptSamplesReference(source.view, shown.view, level, generator));
            CorruptImageReference(picture, expected, level, programs);
            EXPECT_EQ(shown.Mismatches(expected), 0);
            EXPECT_EQ(generator.Next(), programs.Next());
        }
    }
}

TEST(SampleNoise, RefusesViewsOfDifferentLayoutsAndDrawsNothing)
{
    CRgbaImage picture;
    MakeRandom(picture, 3, 3, 2);
    const Samples grey(picture, {1, 8});
    const Samples wide(picture, {1, 16});
    CNoiseGenerator generator(4);
    EXPECT_FALSE(CorruptSamplesReference(grey.view, wide.view, 50, generator));
    CNoiseGenerator fresh(4);
    EXPECT_EQ(generator.Next(), fresh.Next());
}

TEST(SampleImage, CreatesPackedRowsOfEveryLayoutAndRefusesOthers)
{
    for (const Layout layout : kLayouts) {
        CSampleImage image;
        ASSERT_TRUE(image.Create(7, 3, layout.channels, layout.depth)) << Name(layout);
        EXPECT_EQ(image.View().stride, 7u * static_cast<unsigned>(layout.channels * layout.depth / 8));
        EXPECT_TRUE(image.View().Valid());
    }
    struct Bad
    {
        std::int32_t width, height;
        int channels, depth;
    };
    for (const Bad bad : {Bad{0, 3, 1, 8}, Bad{3, -1, 1, 8}, Bad{3, 3, 0, 8}, Bad{3, 3, 5, 8}, Bad{3, 3, 3, 12},
                          Bad{0x7FFFFFFF, 0x7FFFFFFF, 4, 16}}) {
        CSampleImage image;
        ASSERT_TRUE(image.Create(2, 2, 1, 8));
        EXPECT_FALSE(image.Create(bad.width, bad.height, bad.channels, bad.depth));
        EXPECT_TRUE(image.Empty());
        EXPECT_FALSE(image.View().Valid());
    }
}
