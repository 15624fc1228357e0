// The impulse tool's operations, run as a child process on files made here: filter and
// corrupt on one file and on many, against the libraries' own results; its usage and version.
#include "mottlix/noise/NoiseCorruption.h"
#include "quelmar/filter/ImpulseRestoration.h"
#include "quelmar/filter/MedianFilter.h"
#include "tests/support/PngFiles.h"
#include "tests/tool/ToolFixture.h"
#include "tools/impulse/NoiseStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

TEST_F(ImpulseTool, FiltersAsManyPassesAsAsked)
{
    SaveNoisyF(dir, "in.bmp", 19, 13);
    struct Case
    {
        std::vector<std::string> options;
        int passes;
    };
    const Case cases[] = {{{}, 1},
                          {{"--passes", "0"}, 0},
                          {{"--passes", "2"}, 2},
                          {{"--passes=3"}, 3},
                          {{"--method", "multilevel", "-p", "2"}, 2},
                          {{"--method=detect"}, -1},
                          {{"--method", "detect", "--passes", "2"}, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes (negative: detect)");
        const Outcome outcome = RunOnFiles("filter", c.options);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");

        CRgbaImage expected;
        Load(expected, "in.bmp");
        for (int pass = 0; pass < c.passes; ++pass)
            EXPECT_TRUE(FilterImage(expected));
        for (int pass = 0; pass < -c.passes; ++pass)
            EXPECT_TRUE(RestoreImpulses(ViewOf(expected)));
        CRgbaImage written;
        Load(written, "out.bmp");
        EXPECT_EQ(Pixels(written), Pixels(expected));
    }
}

// Each run of the tool is a fresh start of the noise sequence, as in the program after it
// starts; the corruptions of one run continue it.
TEST_F(ImpulseTool, CorruptsLikeTheProgramFromItsStart)
{
    SaveNoisyF(dir, "in.bmp", 21, 9);
    struct Case
    {
        std::vector<std::string> options;
        std::int32_t level;
        int repeat;
    };
    const Case cases[] = {{{"--level", "50"}, 50, 1},
                          {{"--repeat", "3", "--level", "30"}, 30, 3},
                          {{"--level=100", "--repeat=2"}, 100, 2},
                          {{"--level", "70", "--repeat", "0"}, 70, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " x" << c.repeat);
        const Outcome outcome = RunOnFiles("corrupt", c.options);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");

        CRgbaImage original;
        Load(original, "in.bmp");
        CRgbaImage expected;
        Load(expected, "in.bmp");
        CNoiseGenerator fresh;
        for (int k = 0; k < c.repeat; ++k)
            CorruptImage(original, expected, c.level, fresh);
        CRgbaImage written;
        Load(written, "out.bmp");
        EXPECT_EQ(Pixels(written), Pixels(expected));
    }
}

TEST_F(ImpulseTool, FirstCorruptionOfARunHasTheKnownPattern)
{
    CRgbaImage grey;
    ASSERT_TRUE(grey.Create(2, 5));
    for (int i = 0; i < 10; ++i)
        grey.m_pData[i] = Rgba(128, 128, 128);
    ASSERT_TRUE(grey.SaveBmp(dir.WidePath("grey.bmp")));
    ASSERT_EQ(Run({"corrupt", "--level", "50", Path("grey.bmp"), Path("out.bmp")}).status, 0);
    CRgbaImage written;
    Load(written, "out.bmp");
    std::string pattern;
    for (const std::uint32_t p : Pixels(written))
        pattern += p == Rgba(0, 0, 0) ? 'B' : p == Rgba(255, 255, 255) ? 'W' : p == grey.m_pData[0] ? '.' : '?';
    EXPECT_EQ(pattern, "B.BW.W....");
}

TEST_F(ImpulseTool, WrongUsageExitsWithTwoAndAHint)
{
    SaveNoisyF(dir, "in.bmp", 5, 5);
    const std::string in = Path("in.bmp");
    const std::string out = Path("out.bmp");
    // A few cases as the shell sees them, through the built tool; UsageTest.cpp holds a case for
    // every rule.
    struct Case
    {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"sharpen", in, out}, "unknown command \"sharpen\""},
        {{"filter", "--passes", "5x", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"5x\""},
        {{"compare", "-", "-"}, "compare reads standard input for one file only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "impulse: " + c.reason + " (see impulse --help)\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(ImpulseTool, TellsItsUsageAndVersion)
{
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* line : {"impulse filter [--passes N] IN.bmp OUT.bmp", "impulse corrupt --level L [--repeat K] IN.bmp OUT.bmp",
                             "impulse compare [--json] [--diff OUT] A.bmp B.bmp"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_EQ(Run({"filter", "--help"}).out, help.out);
    for (const char* option : {"-p, --passes=N", "-l, --level=L", "--repeat=K", "--seed=S", "--vary", "-o, --output-dir=DIR",
                               "--in-place", "--from-list=FILE", "-0, --null", "--format=FORMAT", "-j, --jobs=N", "--json", "--diff=OUT",
                               "--max-pixels=N", "-q, --quiet", "Files:", "Noise sequences:", "Exit status:"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("impulse ") + PROJECT_VERSION + "\n");
}

TEST_F(ImpulseTool, AFolderOfBmpAndPngFilesGivesTheLibrarysResultFileByFile)
{
    std::filesystem::create_directory(Path("in"));
    SaveNoisyF(dir, "in/a.bmp", 19, 13);
    CRgbaImage translucent;
    MakeRandom(translucent, 17, 11, 4, 0);
    for (int i = 0; i < 17 * 11; ++i)
        translucent.m_pData[i] = (translucent.m_pData[i] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(i * 29) << 24);
    SavePng(translucent, true, Path("in/b.png"));
    CRgbaImage opaque;
    MakeF(opaque, 12, 14);
    SavePng(opaque, false, Path("in/c.png"));
    std::vector<std::uint32_t> unused;
    WriteAll(Path("in/d.png"), MakePng({0, 16, true, true, 9, 7, 3}, unused));  // grey, tRNS: has alpha

    struct Case
    {
        std::vector<std::string> args;
        Op op;
    };
    const Case cases[] = {{{"filter", "-p", "2"}, Op::Filter2}, {{"corrupt", "-l", "30", "--repeat", "2"}, Op::Corrupt30x2}};
    const char* names[] = {"a.bmp", "b.png", "c.png", "d.png"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", Path("out"), Path("in/a.bmp"), Path("in/b.png"), Path("in/c.png"), Path("in/d.png")});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        for (const char* name : names) {
            SCOPED_TRACE(c.args[0] + " " + name);
            Picture expected;
            Expected(c.op, Path("in/") + name, kProgramStart, expected);
            Picture written;
            ReadBack(Path("out/") + name, written);
            EXPECT_EQ(IsPng(Path("out/") + name), name[2] == 'p');
            EXPECT_EQ(written.hasAlpha, expected.hasAlpha && name[2] == 'p');
            EXPECT_TRUE(SameSamples(written, expected, true));
        }
    }
}

TEST_F(ImpulseTool, OutputsAreTheSameForAnyNumberOfJobsAndAnyOrder)
{
    std::filesystem::create_directory(Path("in"));
    std::vector<std::string> inputs;
    for (int i = 0; i < 7; ++i) {
        SaveNoisyF(dir, "in/f" + std::to_string(i) + ".bmp", 40 + i, 30);
        inputs.push_back(Path("in/f" + std::to_string(i) + ".bmp"));
    }
    struct Case
    {
        const char* folder;
        std::vector<std::string> jobs;
        bool reversed;
    };
    const Case cases[] = {{"j1", {"-j", "1"}, false}, {"j2", {"-j", "2"}, false}, {"j3", {"--jobs=3"}, true}, {"jd", {}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args{"corrupt", "-l", "40", "--vary", "-o", Path(c.folder)};
        args.insert(args.end(), c.jobs.begin(), c.jobs.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        if (c.reversed)
            std::reverse(args.end() - static_cast<std::ptrdiff_t>(inputs.size()), args.end());
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
    for (int i = 0; i < 7; ++i) {
        const std::string name = "/f" + std::to_string(i) + ".bmp";
        const Bytes first = ReadAll(Path("j1") + name);
        EXPECT_FALSE(first.empty()) << name;
        for (const auto& c : cases)
            EXPECT_TRUE(ReadAll(Path(c.folder) + name) == first) << c.folder << name;
    }
}

// Pictures large enough to be cut into bands: files and bands share the processors, and every
// file is the one-thread result for any number of jobs.
TEST_F(ImpulseTool, LargePicturesGiveTheOneThreadResultForAnyNumberOfJobs)
{
    std::filesystem::create_directory(Path("in"));
    const std::int32_t width = 1500;
    const std::int32_t height = 1400;
    ASSERT_GE(static_cast<std::uint64_t>(width) * height, ThreadUse::kBandedPixels);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        SaveNoisyF(dir, std::string("in/") + name, width, height);
    struct Case
    {
        std::vector<std::string> command;
        Op op;
    };
    const Case cases[] = {{{"filter", "-p", "2"}, Op::Filter2}, {{"corrupt", "-l", "30", "--repeat", "2"}, Op::Corrupt30x2}};
    for (const auto& c : cases) {
        Picture expected;
        ReadBack(Path("in/a.bmp"), expected);
        Picture original;
        ReadBack(Path("in/a.bmp"), original);
        CNoiseGenerator generator(kProgramStart);
        for (int k = 0; k < 2; ++k) {
            if (c.op == Op::Filter2)
                ASSERT_TRUE(FilterImage(expected.image, FilterKernel::Best, CPlaneAllocator::Default(), ThreadUse{}));
            else
                CorruptImage(original.image, expected.image, 30, generator, NoiseKernel::Best, ThreadUse{});
        }
        for (const char* jobs : {"1", "2", "3"}) {
            SCOPED_TRACE(c.command[0] + " -j " + jobs);
            const std::string out = Path(c.command[0] + jobs);
            std::vector<std::string> args = c.command;
            args.insert(args.end(), {"-j", jobs, "-o", out, Path("in/a.bmp"), Path("in/b.bmp"), Path("in/c.bmp")});
            const Outcome outcome = Run(args);
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            for (const char* name : {"/a.bmp", "/b.bmp", "/c.bmp"}) {
                Picture written;
                ReadBack(out + name, written);
                EXPECT_TRUE(SameColours(written.image, expected.image)) << name;
            }
        }
    }
}

// FNV-1a is taken as published: these are its reference values.
TEST(NoiseStart, VariedStartsUseFnv1aAsPublished)
{
    auto bytes = [](std::string_view text) { return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); };
    EXPECT_EQ(Fnv1a64(bytes("")), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64(bytes("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64(bytes("foobar")), 0x85944171f73967e8ull);
    const std::uint64_t hash = Fnv1a64(bytes(std::string_view("\x07\x00\x00\x01x.bmp", 9)));
    EXPECT_EQ(VariedStart(0x01000007, "x.bmp"), static_cast<std::uint32_t>(hash >> 32 ^ hash));
    EXPECT_EQ(FileName("a/b/x.bmp"), "x.bmp");
    EXPECT_EQ(FileName("x.bmp"), "x.bmp");
    EXPECT_EQ(FileName("-"), "-");
}

TEST_F(ImpulseTool, SeedAndVaryGiveReproducibleAndDistinctSequences)
{
    for (const char* folder : {"a", "b"})
        std::filesystem::create_directory(Path(folder));
    SaveNoisyF(dir, "a/x.bmp", 23, 19);
    SaveNoisyF(dir, "b/x.bmp", 23, 19);
    SaveNoisyF(dir, "a/y.bmp", 23, 19);
    const std::string x = Path("a/x.bmp");
    struct Case
    {
        std::vector<std::string> args;
        std::string output;
        std::uint32_t start;  // where the library's generator must start for the same file
    };
    const Case cases[] = {
        {{"corrupt", "-l", "30", "--repeat", "2", x, Path("default.bmp")}, "default.bmp", 1},
        {{"corrupt", "-l", "30", "--repeat", "2", "--seed", "1", x, Path("seed1.bmp")}, "seed1.bmp", 1},
        {{"corrupt", "-l", "30", "--repeat", "2", "--seed=12345", x, Path("seed12345.bmp")}, "seed12345.bmp", 12345},
        {{"corrupt", "-l", "30", "--repeat", "2", "--vary", "-o", Path("va"), x, Path("a/y.bmp")}, "va/x.bmp", VariedStart(1, "x.bmp")},
        {{"corrupt", "-l", "30", "--repeat", "2", "--vary", "-o", Path("va"), x, Path("a/y.bmp")}, "va/y.bmp", VariedStart(1, "y.bmp")},
        {{"corrupt", "-l", "30", "--repeat", "2", "--vary", "-o", Path("vb"), Path("b/x.bmp")}, "vb/x.bmp", VariedStart(1, "x.bmp")},
        {{"corrupt", "-l", "30", "--repeat", "2", "--vary", "--seed", "9", x, Path("vary9.bmp")}, "vary9.bmp", VariedStart(9, "x.bmp")},
    };
    std::vector<Bytes> outputs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        Picture expected;
        Expected(Op::Corrupt30x2, x, c.start, expected);
        Picture written;
        ReadBack(Path(c.output), written);
        EXPECT_EQ(Pixels(written.image), Pixels(expected.image));
        outputs.push_back(ReadAll(Path(c.output)));
        // The same command again gives the same file.
        EXPECT_EQ(Run(c.args).status, 0);
        EXPECT_TRUE(ReadAll(Path(c.output)) == outputs.back());
    }
    // Equal starts give equal files, other starts other files: seed 1 is the default, the same
    // name in another folder is the same file, another name or seed is another sequence.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (std::size_t j = i + 1; j < std::size(cases); ++j)
            EXPECT_EQ(outputs[i] == outputs[j], cases[i].start == cases[j].start) << cases[i].output << " " << cases[j].output;
    }
}

TEST_F(ImpulseTool, OneBadFileDoesNotStopTheOthers)
{
    std::filesystem::create_directory(Path("in"));
    SaveNoisyF(dir, "in/good1.bmp", 9, 8);
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(Path("in/bad.bmp"), eightBit.Build());
    CRgbaImage picture;
    MakeF(picture, 11, 7);
    SavePng(picture, false, Path("in/good2.png"));
    const Outcome outcome = Run({"filter", "-j", "2", "-o", Path("out"), Path("in/good1.bmp"), Path("in/bad.bmp"),
                                 Path("in/missing.bmp"), Path("in/good2.png")});
    EXPECT_EQ(outcome.status, 1);
    for (const std::string& line : {"impulse: " + Path("in/bad.bmp") + ": The image is not of 24-bit format! (input)\n",
                                   "impulse: " + Path("in/missing.bmp") + ": Cannot open a file! (input: No such file or directory)\n"})
        EXPECT_NE(outcome.err.find(line), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("\nimpulse: 2 of 4 files failed\n")) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 3);
    EXPECT_FALSE(std::filesystem::exists(Path("out/bad.bmp")));
    for (const char* name : {"good1.bmp", "good2.png"}) {
        SCOPED_TRACE(name);
        Picture expected;
        ReadBack(Path("in/") + name, expected);
        EXPECT_TRUE(FilterImage(expected.image));
        Picture written;
        ReadBack(Path("out/") + name, written);
        EXPECT_TRUE(SameColours(written.image, expected.image));
    }
}
