// Wrong usage, through the tool's entry in this process: each case is refused by its own rule,
// which the one line it tells names, with exit status 2 and nothing written.
#include "tests/support/TestFiles.h"
#include "tools/impulse/Impulse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Told
{
    ExitStatus status;
    std::string out;
    std::string err;
};

Told RunInProcess(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"impulse"};
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const ExitStatus status = RunImpulse(argv, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace

TEST(ImpulseUsage, EachWrongUsageIsRefusedByItsOwnRule)
{
    TempDir dir;
    // A picture to work on, so that a case let through by mistake runs and succeeds.
    CRgbaImage picture;
    MakeF(picture, 5, 5);
    ASSERT_TRUE(picture.SaveBmp(dir.WidePath("in.bmp")));
    const std::string in = dir.Path("in.bmp");
    const std::string out = dir.Path("out.bmp");
    const std::string folder = dir.Path("o");
    struct Case
    {
        std::vector<std::string> args;
        std::string reason;  // the whole of the problem told
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"sharpen", in, out}, "unknown command \"sharpen\""},
        {{"filter", in}, "filter takes an input and an output file"},
        {{"filter", in, out, "extra.bmp"}, "filter takes an input and an output file"},
        {{"filter", "--passes", "-1", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"-1\""},
        {{"filter", "--passes", "5x", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"5x\""},
        {{"filter", "--passes", "", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"\""},
        {{"filter", "--passes=", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"\""},
        {{"filter", "--passes", "99999999999", in, out}, "--passes takes a whole number from 0 to 2147483647, not \"99999999999\""},
        {{"filter", in, out, "--passes"}, "--passes needs a number"},
        {{"filter", "--level", "5", in, out}, "filter takes no --level"},
        {{"filter", "--method", "median", in, out}, "--method takes multilevel or detect, not \"median\""},
        {{"filter", "--method=", in, out}, "--method takes multilevel or detect, not \"\""},
        {{"corrupt", "-l", "5", "--method", "detect", in, out}, "corrupt takes no --method"},
        {{"corrupt", in, out}, "corrupt needs --level"},
        {{"corrupt", "--level", "101", in, out}, "--level takes a whole number from 0 to 100, not \"101\""},
        {{"corrupt", "--level", "-0", in, out}, "--level takes a whole number from 0 to 100, not \"-0\""},
        {{"corrupt", "--level", " 5", in, out}, "--level takes a whole number from 0 to 100, not \" 5\""},
        {{"corrupt", "--level", "50", "--repeat", "x", in, out}, "--repeat takes a whole number from 0 to 2147483647, not \"x\""},
        {{"compare", in}, "compare takes two files"},
        {{"compare", "-", "-"}, "compare reads standard input for one file only"},
        {{"filter", "-x", in, out}, "unknown option -x"},
        {{"filter", "-q5", in, out}, "--quiet takes no value"},
        {{"filter", "--seed", "3", in, out}, "filter takes no --seed"},
        {{"filter", "--vary", in, out}, "filter takes no --vary"},
        {{"corrupt", "-l", "5", "--seed", "4294967296", in, out}, "--seed takes a whole number from 0 to 4294967295, not \"4294967296\""},
        {{"filter", "-j", "0", in, out}, "--jobs takes a whole number from 1 to 1024, not \"0\""},
        {{"filter", "--jobs=1025", in, out}, "--jobs takes a whole number from 1 to 1024, not \"1025\""},
        {{"filter", "--format", "gif", in, out}, "--format takes one of bmp, png, pgm, ppm, pnm, pam, jpeg, tiff, webp, not \"gif\""},
        {{"filter", "--depth", "16", in, out}, "--depth takes a whole number from 8 to 8, not \"16\""},
        {{"filter", "--flatten=yes", in, out}, "--flatten takes no value"},
        {{"filter", "--background", "red", in, out}, "--background takes white, black or #RRGGBB, not \"red\""},
        {{"filter", "--background=#12345", in, out}, "--background takes white, black or #RRGGBB, not \"#12345\""},
        {{"compare", "--depth", "8", in, in}, "--depth applies only to --diff"},
        {{"compare", "--format", "png", in, in}, "--format applies only to --diff"},
        {{"compare", "--diff=", in, in}, "--diff needs a file"},
        {{"compare", "--diff", "-", in, in}, "--diff cannot write to standard output, where the measures go"},
        {{"compare", "--diff", "/dev/stdout", in, in}, "--diff cannot write to standard output, where the measures go"},
        {{"compare", "--json=yes", in, in}, "--json takes no value"},
        {{"filter", "--json", in, out}, "filter takes no --json"},
        {{"filter", "--diff", dir.Path("d.png"), in, out}, "filter takes no --diff"},
        {{"corrupt", "-l", "5", "--diff=" + dir.Path("d.png"), in, out}, "corrupt takes no --diff"},
        {{"corrupt", "-l", "5", "--json", in, out}, "corrupt takes no --json"},
        {{"filter", "--from-list", in, in, out}, "--from-list needs -o DIR or --in-place"},
        {{"filter", "-0", "-o", folder, in}, "-0 applies only to --from-list"},
        {{"filter", "-o", folder}, "no input files"},
        {{"filter", "-o", folder, "-"}, "standard input has no file name to write under; use filter - OUT"},
        {{"filter", "-o", "-", in}, "-o needs a folder, not standard output"},
        {{"filter", "-o", folder, "--in-place", in}, "-o and --in-place exclude each other"},
        {{"filter", "--in-place", "--format", "png", in}, "--in-place keeps every file's name, so it takes no --format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Told told = RunInProcess(c.args);
        EXPECT_EQ(told.status, ExitStatus::WrongUsage);
        EXPECT_EQ(told.err, "impulse: " + c.reason + " (see impulse --help)\n");
        EXPECT_EQ(told.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}
