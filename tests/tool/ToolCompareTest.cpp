// The impulse tool's compare, run as a child process: the measures against the library's own,
// as a line or as JSON, and the picture of the difference.
#include "shared/image/ImageMetrics.h"
#include "tests/tool/ToolFixture.h"
#include "tools/impulse/PngCodec.h"
#include "tools/impulse/TiffCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

TEST_F(ImpulseTool, ComparesRedGreenAndBlue)
{
    CRgbaImage a;
    MakeRandom(a, 12, 12, 3);
    ASSERT_TRUE(a.SaveBmp(dir.WidePath("a.bmp")));
    CRgbaImage b;
    MakeRandom(b, 12, 12, 3);
    // Red 10 higher in one pixel, blue 3 lower in another.
    b.m_pData[7] = (b.m_pData[7] & ~0xFFu) | (((b.m_pData[7] & 0xFF) + 10) & 0xFF);
    b.m_pData[42] = (b.m_pData[42] & ~0xFF0000u) | ((((b.m_pData[42] >> 16) + 253) & 0xFF) << 16);
    ASSERT_TRUE(b.SaveBmp(dir.WidePath("b.bmp")));

    Outcome same = Run({"compare", Path("a.bmp"), Path("a.bmp")});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "psnr=inf ssim=1.000000 mse=0 mae=0 differing=0\n");

    Outcome differ = Run({"compare", Path("a.bmp"), Path("b.bmp")});
    EXPECT_EQ(differ.status, 0) << differ.err;
    // SSIM as the library gives it on the same pictures.
    ImageMetrics library;
    ASSERT_TRUE(MeasureImages(ViewOf(a), ViewOf(b), library));
    EXPECT_LT(library.ssim, 1.0);
    const double samples = 12 * 12 * 3;
    char expected[128];
    std::snprintf(expected, sizeof expected, "psnr=%.2f ssim=%.6f mse=%.6g mae=%.6g differing=2\n",
                  10.0 * std::log10(255.0 * 255.0 / ((10.0 * 10.0 + 3.0 * 3.0) / samples)), library.ssim, 109 / samples, 13 / samples);
    EXPECT_EQ(differ.out, expected);
}

TEST_F(ImpulseTool, RefusesToCompareImagesOfDifferentSizes)
{
    CRgbaImage a;
    MakeF(a, 10, 10);
    ASSERT_TRUE(a.SaveBmp(dir.WidePath("a.bmp")));
    MakeF(a, 9, 10);
    ASSERT_TRUE(a.SaveBmp(dir.WidePath("b.bmp")));
    const Outcome outcome = Run({"compare", Path("a.bmp"), Path("b.bmp")});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "impulse: the images differ in size (10x10 and 9x10)\n");
}

// compare measures samples at their depth, and only pictures of one layout.
TEST_F(ImpulseTool, ComparesAtTheSamplesDepthAndOnlyOneLayout)
{
    CSampleImage a;
    ASSERT_TRUE(a.Create(2, 1, 1, 16));
    a.View().SetSample(0, 0, 0, 1000);
    a.View().SetSample(1, 0, 0, 40000);
    SaveSamples(a.View(), Path("a.png"));
    a.View().SetSample(1, 0, 0, 40256);
    SaveSamples(a.View(), Path("b.png"));
    SaveNoisyF(dir, "c.bmp", 2, 1);
    const Outcome differ = Run({"compare", Path("a.png"), Path("b.png")});
    EXPECT_EQ(differ.status, 0) << differ.err;
    char expected[64];
    std::snprintf(expected, sizeof expected, "psnr=%.2f ssim=nan mse=32768 mae=128 differing=1\n",
                  10.0 * std::log10(65535.0 * 65535.0 / (256.0 * 256.0 / 2.0)));
    EXPECT_EQ(differ.out, expected);
    const Outcome layouts = Run({"compare", Path("a.png"), Path("c.bmp")});
    EXPECT_EQ(layouts.status, 1);
    EXPECT_EQ(layouts.err, "impulse: the images differ in layout (grey 16-bit and colour 8-bit)\n");
}

namespace {

// A flat JSON object of numbers and nulls, read strictly: its keys in order, null as NaN.
bool ParseFlatJson(const std::string& text, std::vector<std::pair<std::string, double>>& fields)
{
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    if (text.empty() || text[i++] != '{')
        return false;
    for (;;) {
        skipSpaces();
        if (i >= text.size() || text[i] != '"')
            return false;
        const std::size_t end = text.find('"', i + 1);
        if (end == std::string::npos)
            return false;
        const std::string key = text.substr(i + 1, end - i - 1);
        i = end + 1;
        skipSpaces();
        if (i >= text.size() || text[i++] != ':')
            return false;
        skipSpaces();
        double value = std::numeric_limits<double>::quiet_NaN();
        if (text.compare(i, 4, "null") == 0) {
            i += 4;
        } else {
            if (i >= text.size() || std::string_view("-0123456789").find(text[i]) == std::string_view::npos)
                return false;
            char* stop = nullptr;
            value = std::strtod(text.c_str() + i, &stop);
            i = static_cast<std::size_t>(stop - text.c_str());
        }
        fields.emplace_back(key, value);
        skipSpaces();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i >= text.size() || text[i++] != '}')
            return false;
        return text.substr(i) == "\n";
    }
}

// |a - b| per colour channel, sample by sample.
testing::AssertionResult IsDifference(const Picture& difference, const Picture& a, const Picture& b)
{
    const SampleView d = difference.View();
    const SampleView x = a.View();
    const SampleView y = b.View();
    if (d.width != x.width || d.height != x.height || difference.ColourChannels() != a.ColourChannels() ||
        difference.Depth() != a.Depth() || difference.hasAlpha)
        return testing::AssertionFailure() << "the layout is not A's colours";
    for (std::int32_t row = 0; row < x.height; ++row)
        for (std::int32_t column = 0; column < x.width; ++column)
            for (int k = 0; k < a.ColourChannels(); ++k) {
                const std::uint32_t u = x.Sample(column, row, k);
                const std::uint32_t v = y.Sample(column, row, k);
                if (d.Sample(column, row, k) != (u > v ? u - v : v - u))
                    return testing::AssertionFailure() << "sample " << k << " of (" << column << ", " << row << ") differs";
            }
    return testing::AssertionSuccess();
}

// Two pictures of one layout, a little apart: every third sample moved by up to 40.
void SavePair(const std::string& first, const std::string& second, std::int32_t width, std::int32_t height, int channels, int depth)
{
    CSampleImage a;
    CSampleImage b;
    ASSERT_TRUE(a.Create(width, height, channels, depth));
    ASSERT_TRUE(b.Create(width, height, channels, depth));
    std::mt19937 random(static_cast<unsigned>(width * 31 + channels * 7 + depth));
    const std::uint32_t top = a.View().MaxSample();
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t u = random() % (top + 1);
                const std::uint32_t shift = random() % 3 == 0 ? random() % 81 : 40;
                a.View().SetSample(x, y, c, u);
                b.View().SetSample(x, y, c, std::min<std::uint32_t>(top, u + shift > 40 ? u + shift - 40 : 0));
            }
    SaveSamples(a.View(), first);
    SaveSamples(b.View(), second);
}

}  // namespace

// --json prints the plain line's measures as one JSON object, in full precision: the library's
// own numbers, null where there is none.
TEST_F(ImpulseTool, ComparesAsJson)
{
    SavePair(Path("rgb1.png"), Path("rgb2.png"), 30, 20, 3, 16);
    SavePair(Path("grey1.png"), Path("grey2.png"), 40, 13, 1, 8);
    SavePair(Path("small1.png"), Path("small2.png"), 9, 9, 4, 8);
    const std::pair<std::string, std::string> cases[] = {
        {"rgb1.png", "rgb2.png"}, {"grey1.png", "grey2.png"}, {"grey1.png", "grey1.png"}, {"small1.png", "small2.png"}};
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(first + " " + second);
        const Outcome plain = Run({"compare", Path(first), Path(second)});
        const Outcome json = Run({"compare", "--json", Path(first), Path(second)});
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(json.status, 0) << json.err;
        std::vector<std::pair<std::string, double>> fields;
        ASSERT_TRUE(ParseFlatJson(json.out, fields)) << json.out;
        ASSERT_EQ(fields.size(), 5u) << json.out;
        const char* keys[] = {"psnr", "ssim", "mse", "mae", "differing"};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(fields[i].first, keys[i]);

        Picture a;
        Picture b;
        ReadBack(Path(first), a);
        ReadBack(Path(second), b);
        ImageMetrics library;
        ASSERT_TRUE(MeasureImages(a.View(), b.View(), library));
        const double psnr = fields[0].second;
        const double ssim = fields[1].second;
        EXPECT_EQ(std::isnan(psnr), std::isinf(library.psnr));
        if (!std::isnan(psnr)) {
            EXPECT_EQ(psnr, library.psnr);
        }
        EXPECT_EQ(std::isnan(ssim), std::isnan(library.ssim));
        if (!std::isnan(ssim)) {
            EXPECT_EQ(ssim, library.ssim);
        }
        EXPECT_EQ(fields[2].second, library.mse);
        EXPECT_EQ(fields[3].second, library.mae);
        EXPECT_EQ(fields[4].second, static_cast<double>(library.differing));

        char psnrText[32] = "inf";
        if (!std::isnan(psnr))
            std::snprintf(psnrText, sizeof psnrText, "%.2f", psnr);
        char ssimText[32] = "nan";
        if (!std::isnan(ssim))
            std::snprintf(ssimText, sizeof ssimText, "%.6f", ssim);
        char line[160];
        std::snprintf(line, sizeof line, "psnr=%s ssim=%s mse=%.6g mae=%.6g differing=%.0f\n", psnrText, ssimText, fields[2].second,
                      fields[3].second, fields[4].second);
        EXPECT_EQ(plain.out, line);
    }
}

// --diff writes |A - B| in A's colour channels and depth, in the format OUT's name says, and
// the measures still go to standard output; never over A or B.
TEST_F(ImpulseTool, WritesTheDifferenceOfTheImages)
{
    CRgbaImage record;
    MakeRandom(record, 13, 9, 5);
    ASSERT_TRUE(record.SaveBmp(dir.WidePath("a.bmp")));
    SavePng(record, true, Path("rgba.png"));
    MakeRandom(record, 13, 9, 6);
    ASSERT_TRUE(record.SaveBmp(dir.WidePath("b.bmp")));
    SavePair(Path("g1.png"), Path("g2.png"), 14, 12, 1, 16);
    SavePair(Path("c1.png"), Path("c2.png"), 6, 5, 3, 16);
    struct Case
    {
        std::vector<std::string> options;
        std::string first, second, out;
        bool (*format)(const Bytes&);
    };
    const Case cases[] = {
        {{}, "a.bmp", "b.bmp", "d.png", [](const Bytes& b) { return HasPngSignature(b); }},
        {{}, "rgba.png", "b.bmp", "d.bmp", [](const Bytes& b) { return b.size() > 2 && b[0] == 'B' && b[1] == 'M'; }},
        {{}, "g1.png", "g2.png", "d.pgm", [](const Bytes& b) { return b.size() > 2 && b[0] == 'P' && b[1] == '5'; }},
        {{}, "c1.png", "c2.png", "d.tif", [](const Bytes& b) { return HasTiffSignature(b); }},
        {{"--format", "pam"}, "g2.png", "g1.png", "d.png", [](const Bytes& b) { return b.size() > 2 && b[0] == 'P' && b[1] == '7'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second + " " + c.out);
        std::filesystem::remove(Path(c.out));
        std::vector<std::string> args{"compare"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--diff", Path(c.out), Path(c.first), Path(c.second)});
        const Outcome outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, Run({"compare", Path(c.first), Path(c.second)}).out);
        EXPECT_TRUE(c.format(ReadAll(Path(c.out))));
        Picture a;
        Picture b;
        Picture difference;
        ReadBack(Path(c.first), a);
        ReadBack(Path(c.second), b);
        ReadBack(Path(c.out), difference);
        EXPECT_TRUE(IsDifference(difference, a, b));
    }

    // Over an input, itself or through a link: refused before anything is read or written.
    ASSERT_EQ(::symlink(Path("b.bmp").c_str(), Path("link.png").c_str()), 0);
    const Bytes a = ReadAll(Path("a.bmp"));
    const Bytes b = ReadAll(Path("b.bmp"));
    const std::pair<std::string, std::string> overwrites[] = {{"a.bmp", "a.bmp"}, {"b.bmp", "b.bmp"}, {"link.png", "b.bmp"}};
    for (const auto& [out, input] : overwrites) {
        SCOPED_TRACE(out);
        const Outcome outcome = Run({"compare", "--diff", Path(out), Path("a.bmp"), Path("b.bmp")});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "impulse: " + Path(out) + ": The output would overwrite its input! (output: it is " + Path(input) + ")\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(ReadAll(Path("a.bmp")) == a);
        EXPECT_TRUE(ReadAll(Path("b.bmp")) == b);
    }

    // A name that says no format is wrong usage, and nothing is written.
    const Outcome unknown = Run({"compare", "--diff", Path("d.xyz"), Path("a.bmp"), Path("b.bmp")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "impulse: " + Path("d.xyz") + ": .xyz names no format impulse writes (" + FormatNames() +
                               "); --format chooses one (see impulse --help)\n");
    EXPECT_EQ(unknown.out, "");
    EXPECT_FALSE(std::filesystem::exists(Path("d.xyz")));

    // 16-bit samples into a format of 8 are refused, as any output is, unless --depth 8 asks.
    const Outcome deep = Run({"compare", "--diff", Path("deep.bmp"), Path("g1.png"), Path("g2.png")});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.err.find("The format cannot hold the picture!"), std::string::npos) << deep.err;
    EXPECT_FALSE(std::filesystem::exists(Path("deep.bmp")));
    EXPECT_EQ(Run({"compare", "--depth", "8", "--diff", Path("deep.bmp"), Path("g1.png"), Path("g2.png")}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("deep.bmp")));
}
