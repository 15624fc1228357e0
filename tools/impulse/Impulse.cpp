#include "tools/impulse/Impulse.h"

#include "shared/image/ImageMetrics.h"
#include "tools/impulse/BatchRun.h"
#include "tools/impulse/CommandLine.h"
#include "tools/impulse/FileId.h"
#include "tools/impulse/ImageFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// The problem with writing OUT in the format its name says, when it names none.
std::string UnknownFormat(const Request& request, const std::string& out)
{
    // Writing one format under another's name would mislead whatever reads the file next.
    if (request.format || OutputDescriptor(out) || FormatFromName(out))
        return "";
    std::string problem = ShownName(out);
    problem.append(": .").append(ExtensionOf(out)).append(" names no format impulse writes (").append(FormatNames());
    return problem.append("); --format chooses one");
}

// The input that OUT is, or leads to by a link; none when it is neither.
const std::string* OverwrittenInput(const std::string& out, const std::vector<std::string>& inputs)
{
    const std::optional<FileId> outId = IdOf(out);
    for (const auto& input : inputs) {
        // "-" is standard input, whatever a file of that name is.
        if (outId && input != kStandardStream && IdOf(input) == outId)
            return &input;
    }
    return nullptr;
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

int PrintMeasures(const ImageMetrics& m, bool json)
{
    if (json) {
        std::printf("{\"psnr\": %s, \"ssim\": %s, \"mse\": %s, \"mae\": %s, \"differing\": %llu}\n",
                    std::isinf(m.psnr) ? "null" : Number(m.psnr).c_str(), std::isnan(m.ssim) ? "null" : Number(m.ssim).c_str(),
                    Number(m.mse).c_str(), Number(m.mae).c_str(), static_cast<unsigned long long>(m.differing));
        return FinishStandardOutput();
    }
    char psnr[32] = "inf";
    if (!std::isinf(m.psnr))
        std::snprintf(psnr, sizeof psnr, "%.2f", m.psnr);
    char ssim[32] = "nan";
    if (!std::isnan(m.ssim))
        std::snprintf(ssim, sizeof ssim, "%.6f", m.ssim);
    std::printf("psnr=%s ssim=%s mse=%.6g mae=%.6g differing=%llu\n", psnr, ssim, m.mse, m.mae,
                static_cast<unsigned long long>(m.differing));
    return FinishStandardOutput();
}

// |A - B| in A's colour channels and depth, to OUT.
bool WriteDifference(const Request& request, const Picture& a, const Picture& b, Failure& failure)
{
    const std::string& out = *request.diff;
    const SampleView x = a.View();
    Picture difference;
    if (!difference.samples.Create(x.width, x.height, a.ColourChannels(), a.Depth())) {
        failure = {out, "not enough memory for the difference picture", Side::None, ""};
        return false;
    }
    AbsoluteDifference(x, b.View(), difference.samples.View());
    const ImageFormat format =
        request.format.value_or(OutputDescriptor(out) ? ImageFormat::Bmp : FormatFromName(out).value_or(ImageFormat::Bmp));
    return WritePicture(difference, format, request.conversions, out, failure);
}

int RunCompare(const Request& request)
{
    const std::string& first = request.paths[0];
    const std::string& second = request.paths[1];
    if (first == kStandardStream && second == kStandardStream)
        return Usage("compare reads standard input for one file only");
    const std::string out = request.diff.value_or("");
    // Standard output carries the measures.
    if (!out.empty() && OutputDescriptor(out) == STDOUT_FILENO)
        return Usage("--diff cannot write to standard output, where the measures go");
    std::string problem = TerminalProblem(first == kStandardStream ? first : second, out);
    if (problem.empty() && !out.empty())
        problem = UnknownFormat(request, out);
    if (!problem.empty())
        return Usage(problem);
    if (const std::string* input = out.empty() ? nullptr : OverwrittenInput(out, request.paths))
        return Fail({out, "The output would overwrite its input!", Side::Output, "it is " + ShownName(*input)});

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
    ImageMetrics metrics;
    if (!MeasureImages(x, y, metrics))
        return Fail({first, "not enough memory to measure the images", Side::None, ""});
    if (request.diff && !WriteDifference(request, a, b, failure))
        return Fail(failure);
    return PrintMeasures(metrics, request.json);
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
        if (const std::string unknown = UnknownFormat(request, out); !unknown.empty())
            return Usage(unknown);
    }
    return RunBatch(request);
}
