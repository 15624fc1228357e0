#include "tools/impulse/Impulse.h"

#include "tools/impulse/BatchRun.h"
#include "tools/impulse/CommandLine.h"
#include "tools/impulse/ImageFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;

// Wrong usage: one line saying what, and where to look.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "impulse: %s (see impulse --help)\n", problem.c_str());
    return kWrongUsage;
}

int Fail(const Failure& failure)
{
    std::fputs(FormatFailure(failure).c_str(), stderr);
    return kFailure;
}

// Whatever went to standard output must have arrived: a full disk or a closed pipe fails the run.
// `earlier` is the reason of a write that failed before, while the text was still being put out.
int FinishStandardOutput(int earlier = 0)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = earlier != 0 ? earlier : errno != 0 ? errno : EIO;
        return Fail({kStandardStream, "Cannot write a file!", Side::Output, SystemReason(error)});
    }
    return kSuccess;
}

// A text longer than the stream's buffer is partly written while it is put out.
int PrintAndFinish(const char* text)
{
    errno = 0;
    const int earlier = std::fputs(text, stdout) == EOF ? errno : 0;
    return FinishStandardOutput(earlier);
}

// A picture never comes from or goes to a terminal: that is a forgotten redirection.
std::string TerminalProblem(const std::string& in, const std::string& out)
{
    if (in == kStandardStream && ::isatty(STDIN_FILENO) == 1)
        return "will not read an image from a terminal: pipe one in, or name a file";
    if (const std::optional<int> fd = out.empty() ? std::nullopt : OutputDescriptor(out); fd && ::isatty(*fd) == 1)
        return "will not write an image to a terminal: redirect standard output (> FILE), or name a file";
    return "";
}

struct Difference
{
    std::uint64_t squares = 0;
    std::uint64_t differing = 0;  // pixels
};

// Over the colour channels of two pictures of one size and depth, T its samples; each view
// steps through its own channels (RGB against RGBA is a fair comparison of their colours).
// kChannels, when not 0, fixes both views' channels and the colours to the programs' record
// (4 and 3), so that its loop is unrolled.
template <class T, int kChannels = 0>
Difference Measure(const SampleView& x, const SampleView& y, int runtimeColours)
{
    const auto xChannels = static_cast<std::size_t>(kChannels != 0 ? kChannels : x.channels);
    const auto yChannels = static_cast<std::size_t>(kChannels != 0 ? kChannels : y.channels);
    const auto colours = static_cast<std::size_t>(kChannels != 0 ? kChannels - 1 : runtimeColours);
    const auto sampleAt = [](const std::uint8_t* row, std::size_t index) {
        T value;
        std::memcpy(&value, row + index * sizeof(T), sizeof(T));
        return static_cast<std::int64_t>(value);
    };
    Difference total;
    for (std::int32_t row = 0; row < x.height; ++row) {
        const std::uint8_t* p = x.data + static_cast<std::size_t>(row) * x.stride;
        const std::uint8_t* q = y.data + static_cast<std::size_t>(row) * y.stride;
        for (std::size_t column = 0; column < static_cast<std::size_t>(x.width); ++column) {
            bool differs = false;
            for (std::size_t k = 0; k < colours; ++k) {
                const std::int64_t d = sampleAt(p, column * xChannels + k) - sampleAt(q, column * yChannels + k);
                total.squares += static_cast<std::uint64_t>(d * d);
                differs = differs || d != 0;
            }
            total.differing += differs ? 1 : 0;
        }
    }
    return total;
}

int RunCompare(const Request& request)
{
    const std::string& first = request.paths[0];
    const std::string& second = request.paths[1];
    if (first == kStandardStream && second == kStandardStream)
        return Usage("compare reads standard input for one file only");
    const std::string problem = TerminalProblem(first == kStandardStream ? first : second, "");
    if (!problem.empty())
        return Usage(problem);

    Picture a;
    Picture b;
    Failure failure;
    CMemoryBudget memory(CMemoryBudget::Available());
    const ReadLimits limits{request.maxPixels, std::nullopt, &memory};
    if (!ReadPicture(first, a, failure, limits) || !ReadPicture(second, b, failure, limits))
        return Fail(failure);
    const SampleView x = a.View();
    const SampleView y = b.View();
    if (x.width != y.width || x.height != y.height) {
        std::fprintf(stderr, "impulse: the images differ in size (%dx%d and %dx%d)\n", x.width, x.height, y.width, y.height);
        return kFailure;
    }
    // Samples of different channels or depths are not the same measure: comparing them would
    // give a number that means nothing.
    if (a.ColourChannels() != b.ColourChannels() || a.Depth() != b.Depth()) {
        std::fprintf(stderr, "impulse: the images differ in layout (%s %d-bit and %s %d-bit)\n", a.ColourChannels() == 1 ? "grey" : "colour",
                     a.Depth(), b.ColourChannels() == 1 ? "grey" : "colour", b.Depth());
        return kFailure;
    }
    const int colours = a.ColourChannels();
    const std::size_t count = static_cast<std::size_t>(x.width) * static_cast<std::size_t>(x.height);
    const bool records = a.InRecord() && b.InRecord();
    const auto [squares, differing] = x.depth == 16 ? Measure<std::uint16_t>(x, y, colours)
                                      : records     ? Measure<std::uint8_t, 4>(x, y, colours)
                                                    : Measure<std::uint8_t>(x, y, colours);
    std::string psnr = "inf";
    if (squares != 0) {
        const double mse = static_cast<double>(squares) / (colours * static_cast<double>(count));
        const double peak = x.MaxSample();
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 10.0 * std::log10(peak * peak / mse));
        psnr = text;
    }
    std::printf("psnr=%s differing=%llu\n", psnr.c_str(), static_cast<unsigned long long>(differing));
    return FinishStandardOutput();
}

}  // namespace

int RunImpulse(int argc, char** argv)
{
    const Parsed parsed = ParseCommandLine(argc, argv);
    switch (parsed.action) {
    case Parsed::Action::Help:
        return PrintAndFinish(HelpText());
    case Parsed::Action::Version:
        std::printf("impulse %s\n", PROJECT_VERSION);
        return FinishStandardOutput();
    case Parsed::Action::Usage:
        return Usage(parsed.problem);
    case Parsed::Action::Run:
        break;
    }
    const Request& request = parsed.request;
    if (request.command == Command::Compare)
        return RunCompare(request);
    if (!request.Batch()) {
        const std::string& out = request.paths[1];
        const std::string problem = TerminalProblem(request.paths[0], out);
        if (!problem.empty())
            return Usage(problem);
        // Writing one format under another's name would mislead whatever reads the file next.
        if (!request.format && !OutputDescriptor(out) && !FormatFromName(out)) {
            std::string problem = ShownName(out);
            problem.append(": .").append(ExtensionOf(out)).append(" names no format impulse writes (").append(FormatNames());
            return Usage(problem.append("); --format chooses one"));
        }
    }
    return RunBatch(request);
}
