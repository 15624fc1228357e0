// The impulse tool's formats, run as a child process: every layout and depth kept, nothing lost
// in silence, PNM, JPEG, TIFF and WebP as the output's name says, and what a file says of its
// picture carried on.
#include "quelmar/filter/MedianFilter.h"
#include "tests/support/PngFiles.h"
#include "tests/tool/ToolFixture.h"
#include "tools/impulse/NoiseStart.h"
#include "tools/impulse/PnmCodec.h"
#include "tools/impulse/TiffCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

// An output holds the format its name says, or is not written: a name without an extension is
// BMP, one whose extension names no format the tool writes is refused.
TEST_F(ImpulseTool, WritesTheFormatTheNameSaysOrNothing)
{
    SaveNoisyF(dir, "in.bmp", 6, 5);
    ASSERT_EQ(::link(Path("in.bmp").c_str(), Path("data.dat").c_str()), 0);
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string written;  // the file that must hold the filtered input
        bool png;
    };
    const Case cases[] = {
        {{"filter", Path("in.bmp"), Path("out.gif")}, 2,
         "impulse: " + Path("out.gif") + ": .gif names no format impulse writes (bmp, png, pgm, ppm, pnm, pam, jpeg, tiff, webp); --format chooses one (see impulse --help)\n", "", false},
        {{"filter", Path("in.bmp"), Path("out.JP2")}, 2,
         "impulse: " + Path("out.JP2") + ": .JP2 names no format impulse writes (bmp, png, pgm, ppm, pnm, pam, jpeg, tiff, webp); --format chooses one (see impulse --help)\n", "", false},
        {{"filter", Path("in.bmp"), Path("out.PNG")}, 0, "", "out.PNG", true},
        {{"filter", Path("in.bmp"), Path("out.v2 final")}, 0, "", "out.v2 final", false},
        {{"filter", Path("in.bmp"), Path("noextension")}, 0, "", "noextension", false},
        {{"filter", "--format", "png", Path("in.bmp"), Path("forced.jpg")}, 0, "", "forced.jpg", true},
        {{"filter", "-o", Path("out"), Path("data.dat")}, 1,
         "impulse: " + Path("out/data.dat") + ": The name asks for a format impulse does not write! (output: .dat; it writes bmp, png, pgm, ppm, pnm, pam, jpeg, tiff, webp, and --format chooses one)\n",
         "", false},
        {{"filter", "--format", "bmp", "-o", Path("out"), Path("data.dat")}, 0, "", "out/data.bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        if (c.written.empty())
            continue;
        EXPECT_EQ(IsPng(Path(c.written)), c.png);
        Picture expected;
        ReadBack(Path("in.bmp"), expected);
        ASSERT_TRUE(FilterImage(expected.image));
        Picture written;
        ReadBack(Path(c.written), written);
        EXPECT_TRUE(SameColours(written.image, expected.image));
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.TIFF")));
    EXPECT_FALSE(std::filesystem::exists(Path("out/data.dat")));
}

// Grey, grey and alpha, and 16-bit pictures keep their channels and depth through both
// operations, which work at that depth.
TEST_F(ImpulseTool, KeepsEveryLayoutAndDepthThroughBothOperations)
{
    struct Form
    {
        int colourType, depth;
        bool trns;
        int channels, keptDepth;
    };
    const Form forms[] = {{0, 1, false, 1, 8}, {0, 8, false, 1, 8}, {0, 16, false, 1, 16}, {0, 8, true, 2, 8}, {4, 16, false, 2, 16},
                          {2, 16, false, 3, 16}, {6, 16, false, 4, 16}};
    const Op ops[] = {Op::Filter2, Op::Corrupt30x2};
    for (const Form& form : forms) {
        std::vector<std::uint32_t> unused;
        std::string name = "t";
        name.append(std::to_string(form.colourType)).append("d").append(std::to_string(form.depth)).append(form.trns ? "a.png" : ".png");
        WriteAll(Path(name), MakePng({form.colourType, form.depth, false, form.trns, 13, 9, 7}, unused));
        for (const Op op : ops) {
            SCOPED_TRACE(testing::Message() << name << (op == Op::Filter2 ? " filter" : " corrupt"));
            const std::vector<std::string> args =
                op == Op::Filter2 ? std::vector<std::string>{"filter", "-p", "2", Path(name), Path("out.png")}
                                  : std::vector<std::string>{"corrupt", "-l", "30", "--repeat", "2", Path(name), Path("out.png")};
            const Outcome outcome = Run(args);
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            Picture written;
            ReadBack(Path("out.png"), written);
            EXPECT_EQ(written.View().channels, form.channels);
            EXPECT_EQ(written.Depth(), form.keptDepth);
            Picture expected;
            Expected(op, Path(name), kProgramStart, expected);
            EXPECT_TRUE(SameSamples(written, expected, true));
        }
    }
}

// Which pixels turn black or white depends on the sequence alone: a grey picture and its RGB
// copy get the same pattern.
TEST_F(ImpulseTool, AGreyPictureAndItsColourCopyGetTheSameNoise)
{
    std::vector<std::uint32_t> unused;
    WriteAll(Path("grey.png"), MakePng({0, 8, false, false, 17, 12, 3}, unused));
    Picture grey;
    ReadBack(Path("grey.png"), grey);
    ASSERT_FALSE(grey.InRecord());
    CRgbaImage colour;
    ASSERT_TRUE(colour.Create(17, 12));
    for (std::int32_t i = 0; i < 17 * 12; ++i) {
        const std::uint32_t v = grey.samples.View().Sample(i % 17, i / 17, 0);
        colour.m_pData[i] = Rgba(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v));
    }
    SavePng(colour, false, Path("colour.png"));
    for (const std::string name : {"grey.png", "colour.png"})
        ASSERT_EQ(Run({"corrupt", "-l", "45", Path(name), Path("noisy-" + name)}).status, 0) << name;
    Picture noisyGrey;
    Picture noisyColour;
    ReadBack(Path("noisy-grey.png"), noisyGrey);
    ReadBack(Path("noisy-colour.png"), noisyColour);
    int differing = 0;
    int noisy = 0;
    for (std::int32_t i = 0; i < 17 * 12; ++i) {
        const std::uint32_t v = noisyGrey.samples.View().Sample(i % 17, i / 17, 0);
        differing += noisyColour.image.m_pData[i] != Rgba(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v));
        noisy += v != grey.samples.View().Sample(i % 17, i / 17, 0);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(noisy, 17 * 12 / 5);
}

// Nothing is lost in silence: 16-bit samples or alpha go into BMP only when an option asks
// for the conversion, and then exactly as it says.
TEST_F(ImpulseTool, RefusesToLoseSamplesUnlessAConversionIsAsked)
{
    CSampleImage wide;
    ASSERT_TRUE(wide.Create(5, 3, 1, 16));
    for (std::int32_t i = 0; i < 15; ++i)
        wide.View().SetSample(i % 5, i / 5, 0, static_cast<std::uint32_t>(i * 4369 + 200));  // fractions of .78 when scaled
    SaveSamples(wide.View(), Path("wide.png"));
    CRgbaImage translucent;
    MakeRandom(translucent, 5, 3, 8);
    for (std::int32_t i = 0; i < 15; ++i)
        translucent.m_pData[i] = (translucent.m_pData[i] & 0xFFFFFFu) | static_cast<std::uint32_t>(i * 17) << 24;
    SavePng(translucent, true, Path("alpha.png"));
    std::vector<std::uint32_t> unused;
    WriteAll(Path("grey.png"), MakePng({0, 8, false, false, 5, 3, 2}, unused));
    Picture grey;
    ReadBack(Path("grey.png"), grey);

    const std::string out = Path("out.bmp");
    auto composite = [](std::uint32_t c, std::uint32_t a, std::uint32_t background) { return (c * a + background * (255 - a) + 127) / 255; };
    struct Case
    {
        std::vector<std::string> options;
        std::string input;
        std::string err;  // empty: written
        std::function<std::uint32_t(std::int32_t i, int k)> expected;  // channel k of pixel i in out.bmp
    };
    const Case cases[] = {
        {{}, "wide.png", "impulse: " + out + ": The format cannot hold the picture! (output: 16-bit samples; BMP holds 8 bits, --depth 8 converts them)\n", {}},
        {{}, "alpha.png", "impulse: " + out + ": The format cannot hold the picture! (output: alpha; BMP holds none, --flatten composites the picture over --background)\n", {}},
        {{"--depth", "8"}, "wide.png", "", [&](std::int32_t i, int) { return (wide.View().Sample(i % 5, i / 5, 0) * 255 + 32767) / 65535; }},
        {{"--flatten"}, "alpha.png", "",
         [&](std::int32_t i, int k) { return composite((translucent.m_pData[i] >> (8 * k)) & 0xFF, translucent.m_pData[i] >> 24, 255); }},
        {{"--flatten", "--background=#000000"}, "alpha.png", "",
         [&](std::int32_t i, int k) { return composite((translucent.m_pData[i] >> (8 * k)) & 0xFF, translucent.m_pData[i] >> 24, 0); }},
        {{"--flatten", "--background=#FF8000"}, "alpha.png", "",
         [&](std::int32_t i, int k) {
             return composite((translucent.m_pData[i] >> (8 * k)) & 0xFF, translucent.m_pData[i] >> 24, k == 0 ? 255u : k == 1 ? 128u : 0u);
         }},
        {{}, "grey.png", "", [&](std::int32_t i, int) { return grey.samples.View().Sample(i % 5, i / 5, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " " << (c.options.empty() ? std::string() : c.options.back()));
        std::filesystem::remove(out);
        std::vector<std::string> args{"filter", "-p", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {Path(c.input), out});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(std::filesystem::exists(out), c.err.empty());
        if (!c.err.empty())
            continue;
        CRgbaImage written;
        Load(written, "out.bmp");
        int wrong = 0;
        for (std::int32_t i = 0; i < 15; ++i)
            for (int k = 0; k < 3; ++k)
                wrong += ((written.m_pData[i] >> (8 * k)) & 0xFF) != c.expected(i, k);
        EXPECT_EQ(wrong, 0);
    }
    // Into PNG, --depth 8 gives 8-bit grey.
    ASSERT_EQ(Run({"filter", "-p", "0", "--depth", "8", Path("wide.png"), Path("narrow.png")}).status, 0);
    Picture narrow;
    ReadBack(Path("narrow.png"), narrow);
    EXPECT_EQ(narrow.Depth(), 8);
    EXPECT_EQ(narrow.ColourChannels(), 1);
}

// PNM in and out: PGM, PPM and PAM keep the picture's layout as their names say; a file of more
// than one picture is refused rather than cut to its first.
TEST_F(ImpulseTool, ReadsAndWritesPnmAsTheNameSays)
{
    auto savePnm = [&](const SampleView& view, PnmForm form, const std::string& name, int copies) {
        LargeArray<std::uint8_t> file;
        std::size_t size = 0;
        ASSERT_EQ(EncodePnm(view, form, file, size), PnmResult::Ok);
        Bytes bytes;
        for (int i = 0; i < copies; ++i)
            bytes.insert(bytes.end(), file.get(), file.get() + size);
        WriteAll(Path(name), bytes);
    };
    CSampleImage wide;
    ASSERT_TRUE(wide.Create(9, 6, 1, 16));
    for (std::int32_t i = 0; i < 54; ++i)
        wide.View().SetSample(i % 9, i / 9, 0, static_cast<std::uint32_t>(i * 1201 % 65536));
    savePnm(wide.View(), PnmForm::Natural, "wide.pgm", 1);
    savePnm(wide.View(), PnmForm::Natural, "two.pgm", 2);
    CRgbaImage colour;
    MakeRandom(colour, 8, 7, 6);
    savePnm(ViewOf(colour), PnmForm::Pam, "colour.pam", 1);  // RGBA, opaque
    Bytes badHeader(std::size_t{3} << 20, 'x');
    const std::string start = "P5 3 x\n";
    std::copy(start.begin(), start.end(), badHeader.begin());
    WriteAll(Path("badheader.pgm"), badHeader);

    struct Case
    {
        std::string input;
        std::string output;
        std::string err;  // empty: written
        std::string magic;
    };
    const Case cases[] = {
        {"wide.pgm", "out.pgm", "", "P5"},
        {"wide.pgm", "out.ppm", "", "P6"},
        {"wide.pgm", "out.png", "", ""},
        {"colour.pam", "out.pam", "", "P7"},
        {"colour.pam", "out.pnm", "", "P7"},
        {"colour.pam", "out.pgm", "impulse: " + Path("out.pgm") + ": The format cannot hold the picture! (output: colour; PGM holds grey only)\n", ""},
        {"colour.pam", "out.ppm", "impulse: " + Path("out.ppm") + ": The format cannot hold the picture! (output: alpha; PPM holds none, --flatten composites the picture over --background)\n", ""},
        {"two.pgm", "out.pgm", "impulse: " + Path("two.pgm") + ": The PNM image holds more than one picture! (input: only single pictures are read)\n", ""},
        // A header that cannot be read is named as such, however long the file.
        {"badheader.pgm", "out.pgm",
         "impulse: " + Path("badheader.pgm") + ": The PNM image is damaged! (input: a character other than a digit in the header)\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " to " << c.output);
        std::filesystem::remove(Path(c.output));
        const Outcome outcome = Run({"filter", "-p", "2", Path(c.input), Path(c.output)});
        EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(outcome.err, c.err);
        if (!c.err.empty()) {
            EXPECT_FALSE(std::filesystem::exists(Path(c.output)));
            continue;
        }
        const Bytes written = ReadAll(Path(c.output));
        if (!c.magic.empty()) {
            EXPECT_EQ(std::string(written.begin(), written.begin() + 2), c.magic);
        }
        Picture expected;
        Expected(Op::Filter2, Path(c.input), kProgramStart, expected);
        Picture back;
        ReadBack(Path(c.output), back);
        EXPECT_EQ(back.Depth(), expected.Depth());
        EXPECT_EQ(back.hasAlpha, expected.hasAlpha);
        const SampleView x = back.View();
        const SampleView y = expected.View();
        int wrong = 0;
        for (std::int32_t i = 0; i < x.width * x.height; ++i)
            for (int k = 0; k < back.ColourChannels(); ++k)
                wrong += x.Sample(i % x.width, i / x.width, k) != y.Sample(i % x.width, i / x.width, expected.ColourChannels() == 1 ? 0 : k);
        EXPECT_EQ(wrong, 0);
    }
}

// What a PNG says of its picture (resolution, gamma, profile, text, time) stays with it into a
// PNG output, whatever the operation and depth; a chunk whose CRC is wrong is not carried on.
TEST_F(ImpulseTool, KeepsWhatAPngSaysOfItsPicture)
{
    auto withChunks = [](Bytes file, const std::vector<Bytes>& chunks) {
        Bytes spliced(file.begin(), file.begin() + 33);  // signature and header chunk
        for (const Bytes& chunk : chunks)
            spliced.insert(spliced.end(), chunk.begin(), chunk.end());
        spliced.insert(spliced.end(), file.begin() + 33, file.end());
        return spliced;
    };
    const Bytes phys = MakePngChunk("pHYs", {0, 0, 0x5C, 0x46, 0, 0, 0x5C, 0x46, 1});  // 600 dots per inch
    const Bytes text = MakePngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'c', 'a', 't'});
    const Bytes time = MakePngChunk("tIME", {0x07, 0xEA, 12, 16, 17, 0, 0});
    const Bytes iccp = MakePngChunk("iCCP", {'p', 0, 0, 0x78, 0x9C, 0x03, 0, 0, 0, 0, 1});
    Bytes badText = MakePngChunk("tEXt", {'B', 'a', 'd', 0, 'x'});
    badText.back() ^= 1;
    std::vector<std::uint32_t> unused;
    WriteAll(Path("rgb.png"), withChunks(MakePng({2, 8, false, false, 9, 8, 3}, unused), {phys, iccp, text, time, badText}));
    WriteAll(Path("grey16.png"), withChunks(MakePng({0, 16, false, false, 9, 8, 4}, unused), {phys, text}));
    auto has = [](const Bytes& file, const Bytes& chunk) { return std::search(file.begin(), file.end(), chunk.begin(), chunk.end()) != file.end(); };
    struct Case
    {
        std::vector<std::string> args;
        std::vector<Bytes> kept;
    };
    const Case cases[] = {
        {{"filter", Path("rgb.png"), Path("out.png")}, {phys, iccp, text, time}},
        {{"corrupt", "-l", "20", Path("rgb.png"), Path("out.png")}, {phys, iccp, text, time}},
        {{"filter", Path("grey16.png"), Path("out.png")}, {phys, text}},
        {{"filter", "--depth", "8", Path("grey16.png"), Path("out.png")}, {phys, text}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args[0] << " " << c.args[c.args.size() - 2]);
        ASSERT_EQ(Run(c.args).status, 0);
        const Bytes written = ReadAll(Path("out.png"));
        for (const Bytes& chunk : c.kept)
            EXPECT_TRUE(has(written, chunk)) << std::string(chunk.begin() + 4, chunk.begin() + 8);
        EXPECT_FALSE(has(written, badText));
        Picture back;
        ReadBack(Path("out.png"), back);  // still a PNG every reader takes
    }
}

// JPEG, TIFF and WebP as the name says: the lossless ones give the operation's exact result
// in the input's layout; what a format cannot hold is refused before any work, naming it; the
// resolution and the words go across formats.
TEST_F(ImpulseTool, ReadsAndWritesJpegTiffAndWebp)
{
    CSampleImage wide;
    ASSERT_TRUE(wide.Create(13, 9, 1, 16));
    for (std::int32_t i = 0; i < 13 * 9; ++i)
        wide.View().SetSample(i % 13, i / 13, 0, static_cast<std::uint32_t>(i * 547 % 65536));
    ImageMetadata said;
    said.resolution = {600, 600, ResolutionUnit::Inch};
    said.texts = {{"Description", "a grey ramp"}};
    {
        MallocBytes file;
        std::size_t size = 0;
        std::string reason;
        ASSERT_EQ(EncodeTiff(wide.View(), {}, said, file, size, reason), TiffResult::Ok) << reason;
        WriteAll(Path("wide.tif"), Bytes(file.get(), file.get() + size));
    }
    CRgbaImage translucent;
    MakeRandom(translucent, 11, 7, 5);
    for (std::int32_t i = 0; i < 11 * 7; ++i)
        translucent.m_pData[i] = (translucent.m_pData[i] & 0xFFFFFFu) | static_cast<std::uint32_t>(i * 3) << 24;
    SavePng(translucent, true, Path("alpha.png"));

    struct Case
    {
        std::vector<std::string> options;
        std::string input, output;
        std::string err;  // empty: written
        bool exact;       // the output holds the operation's exact result, in the input's layout
    };
    const Case cases[] = {
        {{}, "wide.tif", "out.tif", "", true},
        {{}, "wide.tif", "out.png", "", true},
        {{}, "wide.tif", "out.jpg", "The format cannot hold the picture! (output: 16-bit samples; JPEG holds 8 bits, --depth 8 converts them)", false},
        {{"--depth", "8"}, "wide.tif", "out.jpg", "", false},
        {{}, "wide.tif", "out.webp", "The format cannot hold the picture! (output: 16-bit samples; WebP holds 8 bits, --depth 8 converts them)", false},
        {{}, "alpha.png", "out.webp", "", true},
        {{}, "alpha.png", "out.tiff", "", true},
        {{}, "alpha.png", "out.jpeg", "The format cannot hold the picture! (output: alpha; JPEG holds none, --flatten composites the picture over --background)", false},
        {{"--flatten", "--quality", "100"}, "alpha.png", "out.jpeg", "", false},
        {{"--quality", "80"}, "alpha.png", "lossy.webp", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        std::filesystem::remove(Path(c.output));
        std::vector<std::string> args{"filter", "-p", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {Path(c.input), Path(c.output)});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.err, c.err.empty() ? "" : "impulse: " + Path(c.output) + ": " + c.err + "\n");
        EXPECT_EQ(outcome.status, c.err.empty() ? 0 : 1);
        ASSERT_EQ(std::filesystem::exists(Path(c.output)), c.err.empty());
        if (!c.err.empty())
            continue;
        Picture written;
        ReadBack(Path(c.output), written);
        Picture expected;
        Expected(Op::Filter2, Path(c.input), kProgramStart, expected);
        if (c.exact) {
            EXPECT_TRUE(SameSamples(written, expected, true));
            continue;
        }
        // Lossy: only the picture's size is the result's.
        ASSERT_EQ(written.View().width, expected.View().width);
        ASSERT_EQ(written.View().height, expected.View().height);
    }

    // The resolution and the description went from TIFF into PNG, and back into TIFF.
    ASSERT_EQ(Run({"filter", Path("out.png"), Path("again.tif")}).status, 0);
    for (const char* name : {"out.png", "again.tif"}) {
        SCOPED_TRACE(name);
        Picture back;
        ReadBack(Path(name), back);
        const Resolution& r = back.metadata.resolution;
        ASSERT_TRUE(r.Given());
        EXPECT_NEAR(r.In(ResolutionUnit::Inch, r.x), 600, 0.01);
        EXPECT_NEAR(r.In(ResolutionUnit::Inch, r.y), 600, 0.01);
        EXPECT_NE(std::find(back.metadata.texts.begin(), back.metadata.texts.end(), said.texts[0]), back.metadata.texts.end());
    }
}

// --quality is JPEG's and lossy WebP's, 1 to 100.
TEST_F(ImpulseTool, QualityIsOneToAHundred)
{
    SaveNoisyF(dir, "in.bmp", 6, 5);
    for (const char* quality : {"0", "101", "high"}) {
        SCOPED_TRACE(quality);
        const Outcome outcome = Run({"filter", "--quality", quality, Path("in.bmp"), Path("out.jpg")});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("--quality"), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
    }
    // A lower quality makes a smaller file of the same picture.
    ASSERT_EQ(Run({"filter", "--quality", "100", Path("in.bmp"), Path("best.jpg")}).status, 0);
    ASSERT_EQ(Run({"filter", "--quality", "10", Path("in.bmp"), Path("small.jpg")}).status, 0);
    EXPECT_LT(std::filesystem::file_size(Path("small.jpg")), std::filesystem::file_size(Path("best.jpg")));
}
