// The impulse tool, run as a child process on files made here; its results are checked against
// the libraries' own.
#include "mottlix/noise/NoiseCorruption.h"
#include "quelmar/filter/MedianFilter.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string Text(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return {bytes.begin(), bytes.end()};
}

Outcome RunImpulse(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(IMPULSE_PATH)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = dir.Path("stdout.txt");
    const std::string err = dir.Path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, IMPULSE_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = Text(out);
    outcome.err = Text(err);
    return outcome;
}

std::vector<std::uint32_t> Pixels(const CRgbaImage& image)
{
    return {image.m_pData, image.m_pData + static_cast<std::size_t>(image.m_nWidth) * image.m_nHeight};
}

// The red "F" on blue with every third pixel from a random picture: something to filter.
void SaveNoisyF(const TempDir& dir, const std::string& name, std::int32_t width, std::int32_t height)
{
    CRgbaImage picture;
    MakeF(picture, width, height);
    CRgbaImage noise;
    MakeRandom(noise, width, height, 17);
    for (std::int32_t i = 0; i < width * height; i += 3)
        picture.m_pData[i] = noise.m_pData[i];
    ASSERT_TRUE(picture.SaveBmp(dir.WidePath(name)));
}

class ImpulseTool : public testing::Test
{
protected:
    Outcome Run(const std::vector<std::string>& args) { return RunImpulse(dir, args); }
    // The command with its options, then in.bmp and out.bmp of the test's folder.
    Outcome RunOnFiles(const std::string& command, const std::vector<std::string>& options)
    {
        std::vector<std::string> args{command};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {Path("in.bmp"), Path("out.bmp")});
        return Run(args);
    }
    std::string Path(const std::string& name) const { return dir.Path(name); }
    void Load(CRgbaImage& image, const std::string& name)
    {
        RecordingMessages quiet;
        ASSERT_TRUE(image.LoadBmp(dir.WidePath(name))) << name;
    }

    TempDir dir;
};

}  // namespace

TEST_F(ImpulseTool, FiltersAsManyPassesAsAsked)
{
    SaveNoisyF(dir, "in.bmp", 19, 13);
    struct Case
    {
        std::vector<std::string> options;
        int passes;
    };
    const Case cases[] = {{{}, 1}, {{"--passes", "0"}, 0}, {{"--passes", "2"}, 2}, {{"--passes=3"}, 3}};
    for (const auto& c : cases) {
        const Outcome outcome = RunOnFiles("filter", c.options);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");

        CRgbaImage expected;
        Load(expected, "in.bmp");
        for (int pass = 0; pass < c.passes; ++pass)
            ASSERT_TRUE(FilterImage(expected));
        CRgbaImage written;
        Load(written, "out.bmp");
        EXPECT_EQ(Pixels(written), Pixels(expected)) << c.passes << " passes";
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
        EXPECT_EQ(Pixels(written), Pixels(expected)) << c.level << " x" << c.repeat;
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

TEST_F(ImpulseTool, ComparesRedGreenAndBlue)
{
    CRgbaImage a;
    MakeRandom(a, 10, 10, 3);
    ASSERT_TRUE(a.SaveBmp(dir.WidePath("a.bmp")));
    // Red 10 higher in one pixel, blue 3 lower in another.
    a.m_pData[7] = (a.m_pData[7] & ~0xFFu) | (((a.m_pData[7] & 0xFF) + 10) & 0xFF);
    a.m_pData[42] = (a.m_pData[42] & ~0xFF0000u) | ((((a.m_pData[42] >> 16) + 253) & 0xFF) << 16);
    ASSERT_TRUE(a.SaveBmp(dir.WidePath("b.bmp")));

    Outcome same = Run({"compare", Path("a.bmp"), Path("a.bmp")});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "psnr=inf differing=0\n");

    Outcome differ = Run({"compare", Path("a.bmp"), Path("b.bmp")});
    EXPECT_EQ(differ.status, 0) << differ.err;
    char expected[64];
    std::snprintf(expected, sizeof expected, "psnr=%.2f differing=2\n",
                  10.0 * std::log10(255.0 * 255.0 / ((10.0 * 10.0 + 3.0 * 3.0) / 300.0)));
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

TEST_F(ImpulseTool, PassesOnTheImageRoutinesOwnMessages)
{
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(Path("eight.bmp"), eightBit.Build());
    BmpBuilder noWidth(0, 4);
    WriteAll(Path("empty.bmp"), noWidth.Build());
    SaveNoisyF(dir, "good.bmp", 6, 6);
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"filter", Path("eight.bmp"), Path("out.bmp")}, "The image is not of 24-bit format!\n"},
        {{"corrupt", "--level", "5", Path("missing.bmp"), Path("out.bmp")}, "Cannot open a file!\n"},
        {{"compare", Path("good.bmp"), Path("eight.bmp")}, "The image is not of 24-bit format!\n"},
        {{"filter", Path("good.bmp"), Path("no/such/folder/out.bmp")}, "Cannot open a file!\n"},
        // The reader refuses a zero width without a message of its own.
        {{"filter", Path("empty.bmp"), Path("out.bmp")}, "impulse: " + Path("empty.bmp") + ": no image with pixels in this file\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 1) << c.args[1];
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(Path("out.bmp")));
    }
}

TEST_F(ImpulseTool, WrongUsageExitsWithTwoAndAHint)
{
    SaveNoisyF(dir, "in.bmp", 5, 5);
    const std::string in = Path("in.bmp");
    const std::string out = Path("out.bmp");
    const std::vector<std::string> cases[] = {
        {},
        {"sharpen", in, out},
        {"filter", in},
        {"filter", in, out, "extra.bmp"},
        {"filter", "--passes", "-1", in, out},
        {"filter", "--passes", "5x", in, out},
        {"filter", "--passes", "", in, out},
        {"filter", "--passes=", in, out},
        {"filter", "--passes", "99999999999", in, out},
        {"filter", in, out, "--passes"},
        {"filter", "--level", "5", in, out},
        {"corrupt", in, out},
        {"corrupt", "--level", "101", in, out},
        {"corrupt", "--level", "-0", in, out},
        {"corrupt", "--level", " 5", in, out},
        {"corrupt", "--level", "50", "--repeat", "x", in, out},
        {"compare", in},
    };
    for (const auto& args : cases) {
        const Outcome outcome = Run(args);
        const std::string shown = args.empty() ? "(none)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(outcome.status, 2) << shown;
        EXPECT_EQ(outcome.err.rfind("impulse: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("(see impulse --help)\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(out)) << shown;
    }
}

TEST_F(ImpulseTool, TellsItsUsageAndVersion)
{
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* line : {"impulse filter [--passes N] IN.bmp OUT.bmp", "impulse corrupt --level L [--repeat K] IN.bmp OUT.bmp",
                             "impulse compare A.bmp B.bmp"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_EQ(Run({"filter", "--help"}).out, help.out);

    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("impulse ") + PROJECT_VERSION + "\n");
}
