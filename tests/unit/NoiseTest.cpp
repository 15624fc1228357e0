/*
 * Tests the image corruption step, which replaces some pixels of a source picture with black or
 * white noise as they are copied into a shown image, and the generator that drives it. Each pixel
 * draws one value r from CNoiseGenerator: if r mod 100 is at least the level, the source pixel is
 * copied; otherwise the pixel becomes black when r mod 1000 is below 500 and white when it is not.
 * The parameterised suites run every test against the plain reference form and each available fast
 * kernel. The fast forms, including banded runs on a thread pool, must match the reference pixel
 * for pixel and leave the generator in the same state.
 */
#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseGenerator.h"
#include "shared/parallel/CThreadPool.h"
#include "tests/support/KernelFormTest.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Noise pixels carry 0xFF in the top byte, which holds alpha, as the alpha test below checks with
// a shift by 24.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Creates the image at the given size and sets every pixel to one value, so that pixels the
// corruption leaves alone can be told apart from ones it wrote.
void Fill(CRgbaImage& image, std::int32_t width, std::int32_t height, std::uint32_t pixel)
{
    ASSERT_TRUE(image.Create(width, height));
    for (auto* p = image.m_pData; p != image.m_pData + width * height; ++p)
        *p = pixel;
}

// 'B' black, 'W' white, '.' the source pixel, '?' anything else.
std::string Pattern(const CRgbaImage& shown, const CRgbaImage& source)
{
    // The source is indexed by the same position as the shown image, so it must hold at least as
    // many pixels. A shown pixel equal to the source pixel counts as '.' even when it was noise
    // that happened to match.
    std::string pattern;
    for (std::size_t i = 0; i < Pixels(shown).size(); ++i) {
        const std::uint32_t p = shown.m_pData[i];
        pattern += p == source.m_pData[i] ? '.' : p == kBlack ? 'B' : p == kWhite ? 'W' : '?';
    }
    return pattern;
}

// Every form of the corruption: the plain one and each fast kernel.
class EveryForm : public KernelFormTest<NoiseKernelAvailable>
{
protected:
    // Sends the call to the reference form or to the kernel named by the test parameter, so one
    // test body checks every form.
    void Corrupt(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level, CNoiseGenerator& generator)
    {
        if (GetParam().reference)
            CorruptImageReference(source, shown, level, generator);
        else
            CorruptImage(source, shown, level, generator, GetParam().kernel);
    }
};

// Runs the same tests as EveryForm, but is instantiated only with the fast kernels, for the tests
// that compare them with the reference.
class FastForm : public EveryForm
{
};

}  // namespace

// Pins the first ten values drawn from a new generator, whose state starts at 1. Every pattern
// worked out below rests on this order.
TEST(NoiseGenerator, DrawsTheProgramsSequenceFromStateOne)
{
    CNoiseGenerator generator;
    EXPECT_EQ(generator.GetState(), 1u);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const int value : expected)
        EXPECT_EQ(generator.Next(), value);
}

TEST(NoiseGenerator, SkipEqualsThatManyDraws)
{
    // Zero, small counts, counts around powers of two and one past 2^16, so that Skip's jump is
    // checked against plain draws at many distances.
    for (const std::uint64_t steps : {0ull, 1ull, 2ull, 7ull, 16ull, 1000ull, 65537ull}) {
        CNoiseGenerator drawn;
        for (std::uint64_t i = 0; i < steps; ++i)
            drawn.Next();
        CNoiseGenerator skipped;
        skipped.Skip(steps);
        EXPECT_EQ(skipped.GetState(), drawn.GetState()) << steps;
    }
    // The period is 2^32: a whole period returns to the start.
    CNoiseGenerator wrapped;
    wrapped.Skip(1ull << 32);
    EXPECT_EQ(wrapped.GetState(), 1u);
}

TEST_P(EveryForm, FirstCorruptionsFollowTheFirstValuesDrawn)
{
    // With level 50 the values mod 100 are 41, 67, 34, 0, 69, 24, 78, 58, 62, 64, so pixels 0, 2,
    // 3 and 5 take noise. Their values mod 1000 are 41, 334, 500 and 724, giving B, B, W and W,
    // because 500 is not below 500. With level 1 only the 0 at pixel 3 is noise, and it is white.
    struct Case
    {
        std::int32_t level;
        const char* pattern;
    };
    // r = 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464: r mod 100 picks
    // noise below the level, r mod 1000 below 500 picks black.
    const Case cases[] = {{50, "B.BW.W...."}, {1, "...W......"}};
    for (const auto& c : cases) {
        CRgbaImage source;
        MakeF(source, 2, 5);
        CRgbaImage shown;
        // The shown image starts as a value that is neither black, white nor an F pixel, so any
        // pixel that is left unwritten shows up as '?'.
        Fill(shown, 2, 5, 0x12345678u);
        CNoiseGenerator generator;
        Corrupt(source, shown, c.level, generator);
        EXPECT_EQ(Pattern(shown, source), c.pattern) << "level " << c.level;
    }
}

// One generator carries on across calls: the second call draws the ten values after the first
// call's ten, and does not start again from state 1.
TEST_P(EveryForm, LaterCorruptionsContinueTheSequence)
{
    CRgbaImage source;
    MakeRandom(source, 2, 5, 9, 200);
    CRgbaImage shown;
    Fill(shown, 2, 5, 0);
    CNoiseGenerator generator;
    Corrupt(source, shown, 50, generator);
    const std::string first = Pattern(shown, source);
    Corrupt(source, shown, 50, generator);
    const std::string second = Pattern(shown, source);

    // The second uses values 11 to 20 of the sequence.
    CNoiseGenerator sequence;
    sequence.Skip(10);
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        const int r = sequence.Next();
        // Applies the corruption rule for level 50 by hand, using values 11 to 20.
        expected += r % 100 >= 50 ? '.' : r % 1000 < 500 ? 'B' : 'W';
    }
    EXPECT_EQ(second, expected);
    EXPECT_NE(second, first);
    // After two calls the generator must have used exactly twenty values.
    EXPECT_EQ(generator.GetState(), sequence.GetState());
}

// At level 0, r mod 100 is never below 0, so every pixel is copied. One value is still drawn for
// each of the 13 × 7 = 91 pixels, which keeps later calls on the same place in the sequence.
TEST_P(EveryForm, LevelZeroCopiesEveryPixelAndStillUsesUpTheValues)
{
    CRgbaImage source;
    MakeRandom(source, 13, 7, 4, 31);
    CRgbaImage shown;
    Fill(shown, 13, 7, kWhite);
    CNoiseGenerator generator;
    Corrupt(source, shown, 0, generator);
    EXPECT_EQ(Pixels(shown), Pixels(source));
    CNoiseGenerator expected;
    expected.Skip(13 * 7);
    EXPECT_EQ(generator.GetState(), expected.GetState());
}

// At level 100, r mod 100 is always below 100, so all 1000 pixels are noise. The bounds from 400
// to 600 allow for chance around the even split between r mod 1000 below 500 and not.
TEST_P(EveryForm, LevelHundredReplacesEveryPixelAboutHalfOfThemWhite)
{
    CRgbaImage source;
    MakeRandom(source, 40, 25, 6, 7);
    CRgbaImage shown;
    Fill(shown, 40, 25, 0);
    CNoiseGenerator generator;
    Corrupt(source, shown, 100, generator);
    int white = 0;
    for (const std::uint32_t p : Pixels(shown)) {
        ASSERT_TRUE(p == kBlack || p == kWhite) << std::hex << p;
        white += p == kWhite ? 1 : 0;
    }
    EXPECT_GT(white, 400);
    EXPECT_LT(white, 600);
}

TEST_P(EveryForm, NoisePixelsHaveAlpha255AndCopiesKeepTheirAlpha)
{
    CRgbaImage source;
    MakeRandom(source, 9, 9, 12, 7);
    // After m_nAlpha is set to 7, copied pixels are expected to carry 7 in the top byte, while
    // noise pixels carry 255.
    source.m_nAlpha = 7;
    CRgbaImage shown;
    Fill(shown, 9, 9, 0);
    CNoiseGenerator generator;
    Corrupt(source, shown, 50, generator);
    const std::string pattern = Pattern(shown, source);
    EXPECT_EQ(pattern.find('?'), std::string::npos) << pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        EXPECT_EQ(shown.m_pData[i] >> 24, pattern[i] == '.' ? 7u : 255u) << i;
}

// Sizes that differ: the loop runs over the shown image, drawing a value for each of its
// pixels; a pixel is written only where the source has one at the same row and column.
TEST_P(EveryForm, ImagesOfDifferentSizesStayInsideBoth)
{
    struct Case
    {
        std::int32_t sourceWidth, sourceHeight, shownWidth, shownHeight;
    };
    // Covers a shown image larger in both directions, smaller in both, wider but shorter, narrower
    // but taller, and a 1 × 1 source under a 33 × 2 shown image.
    const Case cases[] = {{5, 4, 9, 6}, {9, 6, 5, 4}, {40, 3, 7, 9}, {7, 9, 40, 3}, {1, 1, 33, 2}};
    // The first wrong pixel ends its case, not the test.
    const auto corrupted = [&](const Case& c) {
        CRgbaImage source;
        MakeRandom(source, c.sourceWidth, c.sourceHeight, 3, 90);
        CRgbaImage shown;
        // Pixels outside the source's area must keep this marker value.
        Fill(shown, c.shownWidth, c.shownHeight, 0x0BADF00Du);
        CNoiseGenerator generator;
        Corrupt(source, shown, 60, generator);

        CNoiseGenerator sequence;
        for (std::int32_t y = 0; y < c.shownHeight; ++y) {
            for (std::int32_t x = 0; x < c.shownWidth; ++x) {
                const int r = sequence.Next();
                std::uint32_t expected = 0x0BADF00Du;
                // The row and column are checked against the source's own width and height. A
                // shown pixel past the source's edge still uses up its value r but is not written.
                if (x < c.sourceWidth && y < c.sourceHeight) {
                    expected = r % 100 >= 60 ? source.m_pData[y * c.sourceWidth + x] : r % 1000 < 500 ? kBlack : kWhite;
                }
                ASSERT_EQ(shown.m_pData[y * c.shownWidth + x], expected) << x << "," << y;
            }
        }
        // One value per shown pixel, whether it was written or not.
        EXPECT_EQ(generator.GetState(), sequence.GetState());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " into " << c.shownWidth << "x"
                                        << c.shownHeight);
        corrupted(c);
    }
}

// A shown image that was never created has no pixels. No value is drawn, so the state stays 1, and
// no memory is allocated for it.
TEST_P(EveryForm, NothingToCorruptDrawsNothing)
{
    CRgbaImage source;
    MakeRandom(source, 3, 3, 1);
    CRgbaImage empty;
    CNoiseGenerator generator;
    Corrupt(source, empty, 100, generator);
    EXPECT_EQ(generator.GetState(), 1u);
    EXPECT_EQ(empty.m_pData, nullptr);
}

TEST_P(FastForm, EqualsTheReferenceOnImagesOfAwkwardSizes)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 3}, {16, 1}, {17, 1}, {31, 3},
                                         {33, 2}, {64, 5}, {100, 37}};
    // Levels below 0 and above 100 are included too: the fast kernels must treat them as the
    // reference does, whatever that is.
    const std::int32_t levels[] = {0, 1, 37, 50, 99, 100, -5, 150};
    // The generators run on from case to case: the first difference ends the test.
    CNoiseGenerator fastGenerator;
    CNoiseGenerator referenceGenerator;
    for (const auto& [w, h] : sizes) {
        CRgbaImage source;
        MakeRandom(source, w, h, static_cast<std::uint32_t>(w * 7 + h), 128);
        for (const std::int32_t level : levels) {
            CRgbaImage fast;
            Fill(fast, w, h, 0);
            CRgbaImage reference;
            Fill(reference, w, h, 0);
            Corrupt(source, fast, level, fastGenerator);
            CorruptImageReference(source, reference, level, referenceGenerator);
            ASSERT_EQ(Pixels(fast), Pixels(reference)) << w << "x" << h << " level " << level;
            ASSERT_EQ(fastGenerator.GetState(), referenceGenerator.GetState());
        }
    }
}

TEST_P(FastForm, EqualsTheReferenceFromAnyGeneratorState)
{
    // Lane starts are jumps from the state handed in: try states whose low bits vary.
    CRgbaImage source;
    MakeRandom(source, 77, 3, 5);
    for (std::uint64_t start : {1ull, 2ull, 3ull, 12345ull, 0xFFFFFFFFull}) {
        CNoiseGenerator fastGenerator;
        fastGenerator.Skip(start);
        // The reference copies the jumped generator, so both forms start from the same state.
        CNoiseGenerator referenceGenerator = fastGenerator;
        CRgbaImage fast;
        Fill(fast, 77, 3, 0);
        CRgbaImage reference;
        Fill(reference, 77, 3, 0);
        Corrupt(source, fast, 50, fastGenerator);
        CorruptImageReference(source, reference, 50, referenceGenerator);
        EXPECT_EQ(Pixels(fast), Pixels(reference)) << start;
        EXPECT_EQ(fastGenerator.GetState(), referenceGenerator.GetState()) << start;
    }
}

// Bands on several threads, each from its own copy of the generator jumped ahead: the pixels and
// the generator afterwards as one run leaves them. Sizes around the band alignment (16 pixels)
// and the kernels' blocks, pictures smaller than one band per thread.
TEST_P(FastForm, BandsOnOneTwoAndThreeThreadsEqualTheReference)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 15}, {15, 1}, {16, 1}, {17, 1}, {1, 33}, {16, 2},
                                         {31, 3}, {33, 2}, {64, 5}, {65, 3}, {7, 40}, {100, 37}};
    CThreadPool pool(3);
    CNoiseGenerator start;
    // Starts away from state 1, so the jump each band makes is measured from an arbitrary state.
    start.Skip(777);
    for (const auto& [w, h] : sizes) {
        CRgbaImage source;
        MakeRandom(source, w, h, static_cast<std::uint32_t>(w * 13 + h), 90);
        CRgbaImage reference;
        Fill(reference, w, h, 0);
        // The reference result for each size is computed once and compared with the banded run on
        // one, two and three threads.
        CNoiseGenerator referenceGenerator = start;
        CorruptImageReference(source, reference, 45, referenceGenerator);
        for (const unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " on " << threads << " threads");
            CRgbaImage banded;
            Fill(banded, w, h, 0);
            CNoiseGenerator generator = start;
            // Splits the picture into bands on the pool, up to the given number of threads.
            CorruptImage(source, banded, 45, generator, GetParam().kernel, ThreadUse{&pool, threads});
            EXPECT_EQ(Pixels(banded), Pixels(reference));
            EXPECT_EQ(generator.GetState(), referenceGenerator.GetState());
        }
    }
}

// EveryForm runs over the reference and every kernel, while FastForm runs over the fast kernels
// alone. KernelFormName names each instance.
INSTANTIATE_TEST_SUITE_P(Noise, EveryForm, testing::ValuesIn(EveryKernelForm()), KernelFormName);
INSTANTIATE_TEST_SUITE_P(Noise, FastForm, testing::ValuesIn(FastKernelForms()), KernelFormName);

// The three-argument form draws from the program's one generator, which a Load does not reset.
TEST(CorruptImage, DrawsFromTheProgramsGeneratorAcrossLoads)
{
    // The picture takes a round trip through a BMP file, so that the second LoadBmp really reloads
    // it.
    TempDir dir;
    CRgbaImage picture;
    MakeF(picture, 6, 5);
    ASSERT_TRUE(picture.SaveBmp(dir.WidePath("f.bmp")));

    CRgbaImage original;
    ASSERT_TRUE(original.LoadBmp(dir.WidePath("f.bmp")));
    CRgbaImage shown;
    Fill(shown, 6, 5, 0);
    // Copies the program generator's state before any call, so the reference can draw the same
    // values in step with it.
    CNoiseGenerator expected = CNoiseGenerator::Program();
    CRgbaImage reference;
    Fill(reference, 6, 5, 0);

    // Advances the program generator by one value per pixel: 6 × 5 = 30.
    CorruptImage(original, shown, 40);
    CorruptImageReference(original, reference, 40, expected);
    EXPECT_EQ(Pixels(shown), Pixels(reference));

    // Records any messages raised during the reload. The test expects none.
    RecordingMessages messages;
    ASSERT_TRUE(original.LoadBmp(dir.WidePath("f.bmp")));
    CorruptImage(original, shown, 40);
    CorruptImageReference(original, reference, 40, expected);
    EXPECT_EQ(Pixels(shown), Pixels(reference));
    // The program generator has drawn both calls' values, 60 in all, so reloading did not reset
    // it.
    EXPECT_EQ(CNoiseGenerator::Program().GetState(), expected.GetState());
    EXPECT_TRUE(messages.Texts().empty());
}
