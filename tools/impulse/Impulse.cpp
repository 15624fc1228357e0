// impulse: the two programs' image operations for batch work, without a window.
#include "mottlix/noise/NoiseCorruption.h"
#include "platform/core/CString.h"
#include "quelmar/filter/MedianFilter.h"
#include "shared/image/RgbaImage.h"
#include "tools/impulse/ToolMessages.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;  // a file refused or not written, or the work could not be done
constexpr int kWrongUsage = 2;

constexpr char kHelp[] =
    "Usage: impulse filter [--passes N] IN.bmp OUT.bmp\n"
    "   or: impulse corrupt --level L [--repeat K] IN.bmp OUT.bmp\n"
    "   or: impulse compare A.bmp B.bmp\n"
    "   or: impulse --help | --version\n"
    "\n"
    "  filter   N passes of the 3x3 plus-and-diagonal median filter over red, green and\n"
    "           blue (default 1; 0 saves the image as loaded)\n"
    "  corrupt  K corruptions in a row at level L (0 to 100 per cent), each starting again\n"
    "           from the loaded image, the noise sequence running on across them as in the\n"
    "           noise program after its start; saves the last (default 1; 0 saves the image\n"
    "           as loaded)\n"
    "  compare  prints psnr=<dB, or inf> differing=<pixels> over red, green and blue; the\n"
    "           images must have the same size\n"
    "\n"
    "Files are uncompressed 24-bit BMP. Exit status: 0 done, 1 a file was refused or could\n"
    "not be written, 2 wrong usage.\n";

// Wrong usage: one line saying what, and where to look.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "impulse: %s (see impulse --help)\n", problem.c_str());
    return kWrongUsage;
}

int Fail(const std::string& problem)
{
    std::fprintf(stderr, "impulse: %s\n", problem.c_str());
    return kFailure;
}

// A whole number written in decimal digits only, from 0 to `max`.
std::optional<int> ParseNumber(std::string_view text, int max)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

struct NumberOption
{
    std::string_view name;  // "--passes"
    int max;
    std::optional<int> value;
};

struct Arguments
{
    std::vector<std::string_view> paths;
    std::string problem;  // empty when the arguments were understood
};

// The arguments after the command: options (each `--name N` or `--name=N`) and exactly two
// paths, in any order; `--` ends the options. `pathsProblem` says what is wrong with any other
// number of paths.
Arguments Parse(int argc, char** argv, std::vector<NumberOption>& options, const char* pathsProblem)
{
    Arguments parsed;
    bool optionsEnded = false;
    for (int i = 2; i < argc && parsed.problem.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            parsed.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        NumberOption* option = nullptr;
        for (auto& candidate : options) {
            if (candidate.name == name)
                option = &candidate;
        }
        if (option == nullptr) {
            parsed.problem = "unknown option " + std::string(name);
            break;
        }
        std::string_view text;
        if (equals != std::string_view::npos) {
            text = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            text = argv[++i];
        } else {
            parsed.problem = std::string(name) + " needs a number";
            break;
        }
        option->value = ParseNumber(text, option->max);
        if (!option->value) {
            parsed.problem = std::string(name) + " takes a whole number from 0 to " + std::to_string(option->max) +
                             ", not \"" + std::string(text) + "\"";
        }
    }
    if (parsed.problem.empty() && parsed.paths.size() != 2)
        parsed.problem = pathsProblem;
    return parsed;
}

CString Path(std::string_view utf8)
{
    return CString::FromUtf8(utf8);
}

// Loads, letting the image routines tell of their own refusals; a silent one gets a line here.
bool Load(CRgbaImage& image, std::string_view path, const CToolMessages& messages)
{
    const int before = messages.Count();
    if (image.LoadBmp(Path(path)))
        return true;
    if (messages.Count() == before)
        Fail(std::string(path) + ": no image with pixels in this file");
    return false;
}

bool Save(const CRgbaImage& image, std::string_view path)
{
    return image.SaveBmp(Path(path));
}

int RunFilter(int argc, char** argv, const CToolMessages& messages)
{
    std::vector<NumberOption> options{{"--passes", std::numeric_limits<int>::max(), 1}};
    const Arguments args = Parse(argc, argv, options, "filter takes an input and an output file");
    if (!args.problem.empty())
        return Usage(args.problem);

    CRgbaImage image;
    if (!Load(image, args.paths[0], messages))
        return kFailure;
    for (int pass = 0; pass < *options[0].value; ++pass) {
        if (!FilterImage(image))
            return Fail("not enough memory to filter the image");
    }
    return Save(image, args.paths[1]) ? kSuccess : kFailure;
}

int RunCorrupt(int argc, char** argv, const CToolMessages& messages)
{
    std::vector<NumberOption> options{{"--level", 100, std::nullopt},
                                      {"--repeat", std::numeric_limits<int>::max(), 1}};
    const Arguments args = Parse(argc, argv, options, "corrupt takes an input and an output file");
    if (!args.problem.empty())
        return Usage(args.problem);
    if (!options[0].value)
        return Usage("corrupt needs --level");

    // As the noise program holds them: the loaded image, and the shown one that starts as its
    // copy and is rebuilt from it by every corruption.
    CRgbaImage original;
    if (!Load(original, args.paths[0], messages))
        return kFailure;
    CRgbaImage shown;
    if (!shown.Create(original.m_nWidth, original.m_nHeight))
        return Fail("not enough memory for a copy of the image");
    std::memcpy(shown.m_pData, original.m_pData,
                static_cast<std::size_t>(original.m_nWidth) * static_cast<std::size_t>(original.m_nHeight) *
                    sizeof(std::uint32_t));
    for (int k = 0; k < *options[1].value; ++k)
        CorruptImage(original, shown, *options[0].value);
    return Save(shown, args.paths[1]) ? kSuccess : kFailure;
}

int RunCompare(int argc, char** argv, const CToolMessages& messages)
{
    std::vector<NumberOption> none;
    const Arguments args = Parse(argc, argv, none, "compare takes two files");
    if (!args.problem.empty())
        return Usage(args.problem);

    CRgbaImage a;
    CRgbaImage b;
    if (!Load(a, args.paths[0], messages) || !Load(b, args.paths[1], messages))
        return kFailure;
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight) {
        return Fail("the images differ in size (" + std::to_string(a.m_nWidth) + "x" + std::to_string(a.m_nHeight) +
                    " and " + std::to_string(b.m_nWidth) + "x" + std::to_string(b.m_nHeight) + ")");
    }
    const std::size_t count = static_cast<std::size_t>(a.m_nWidth) * static_cast<std::size_t>(a.m_nHeight);
    std::uint64_t squares = 0;
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool differs = false;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((a.m_pData[i] >> shift) & 0xFF) - static_cast<int>((b.m_pData[i] >> shift) & 0xFF);
            squares += static_cast<std::uint64_t>(d * d);
            differs = differs || d != 0;
        }
        differing += differs ? 1 : 0;
    }
    std::string psnr = "inf";
    if (squares != 0) {
        const double mse = static_cast<double>(squares) / (3.0 * static_cast<double>(count));
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 10.0 * std::log10(255.0 * 255.0 / mse));
        psnr = text;
    }
    std::printf("psnr=%s differing=%llu\n", psnr.c_str(), static_cast<unsigned long long>(differing));
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return kSuccess;
        }
        if (arg == "--version") {
            std::printf("impulse %s\n", PROJECT_VERSION);
            return kSuccess;
        }
    }
    if (argc < 2)
        return Usage("no command given");

    CToolMessages messages;
    const std::string_view command = argv[1];
    if (command == "filter")
        return RunFilter(argc, argv, messages);
    if (command == "corrupt")
        return RunCorrupt(argc, argv, messages);
    if (command == "compare")
        return RunCompare(argc, argv, messages);
    return Usage("unknown command \"" + std::string(command) + "\"");
}
