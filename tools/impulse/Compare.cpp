/*
 * Runs the compare command. It first settles every usage question: both inputs on standard input,
 * --diff aimed at standard output, a terminal, the --diff format. It then refuses a --diff that
 * would overwrite an input, before any file is read. Both pictures are then read under one pixel
 * limit and one shared memory budget, and must match in size, colour channels and depth. Only then
 * are the measures computed, the difference picture written if asked for, and the measures printed
 * last. A mismatch or a read, memory or write failure gives ExitStatus::Failure; a usage problem
 * gives the usage status through TellUsage.
 */
#include "tools/impulse/Compare.h"

#include "shared/image/ImageMetrics.h"
#include "tools/impulse/BatchReport.h"
#include "tools/impulse/FileId.h"
#include "tools/impulse/ImageFiles.h"
#include "tools/impulse/Messages.h"
#include "tools/impulse/NameChecks.h"
#include "tools/impulse/PathNames.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The input that OUT is, or leads to by a link; none when it is neither.
const std::string* OverwrittenInput(const std::string& out, const std::vector<std::string>& inputs)
{
    // A path that does not exist yet has no id, so a new --diff file can never match an input.
    const std::optional<FileId> outId = IdOf(out);
    for (const auto& input : inputs) {
        // "-" is standard input, whatever a file of that name is.
        if (outId && input != kStandardStream && IdOf(input) == outId)
            return &input;
    }
    return nullptr;
}

// %.17g prints enough digits for the double to read back as the same value; 40 characters hold its
// longest output, sign and exponent included.
std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// JSON prints every number in full precision, and an infinite PSNR (equal images) or a NaN SSIM (a
// picture too small for the window) as null. The text line prints them as "inf" and "nan", with
// PSNR at two decimals, SSIM at six and MSE and MAE at six significant digits.
ExitStatus PrintMeasures(const ImageMetrics& m, bool json, std::ostream& out, std::ostream& err)
{
    char line[256];
    if (json) {
        // The strings returned by Number are temporaries that live until the end of this snprintf
        // call, so their c_str pointers stay valid while it formats the line.
        std::snprintf(line, sizeof line, "{\"psnr\": %s, \"ssim\": %s, \"mse\": %s, \"mae\": %s, \"differing\": %llu}\n",
                      std::isinf(m.psnr) ? "null" : Number(m.psnr).c_str(), std::isnan(m.ssim) ? "null" : Number(m.ssim).c_str(),
                      Number(m.mse).c_str(), Number(m.mae).c_str(), static_cast<unsigned long long>(m.differing));
        return PrintAll(out, err, line);
    }
    char psnr[32] = "inf";
    if (!std::isinf(m.psnr))
        std::snprintf(psnr, sizeof psnr, "%.2f", m.psnr);
    char ssim[32] = "nan";
    if (!std::isnan(m.ssim))
        std::snprintf(ssim, sizeof ssim, "%.6f", m.ssim);
    std::snprintf(line, sizeof line, "psnr=%s ssim=%s mse=%.6g mae=%.6g differing=%llu\n", psnr, ssim, m.mse, m.mae,
                  static_cast<unsigned long long>(m.differing));
    return PrintAll(out, err, line);
}

// |A - B| in A's colour channels and depth, to OUT.
bool WriteDifference(const Request& request, const Picture& a, const Picture& b, Failure& failure)
{
    const std::string& out = *request.diff;
    const SampleView x = a.View();
    Picture difference;
    // The picture has A's colour channels only, so any alpha in A or B is left out of the
    // difference.
    if (!difference.samples.Create(x.width, x.height, a.ColourChannels(), a.Depth())) {
        failure = {out, kNoMemoryForDifference, Side::None, ""};
        return false;
    }
    AbsoluteDifference(x, b.View(), difference.samples.View());
    // --format wins. Otherwise an output that names an open descriptor is written as BMP, and a
    // file is written in the format its name gives, or BMP when the name gives none.
    const ImageFormat format =
        request.format.value_or(OutputDescriptor(out) ? ImageFormat::Bmp : FormatFromName(out).value_or(ImageFormat::Bmp));
    return WritePicture(difference, format, request.conversions, out, failure);
}

}  // namespace

ExitStatus RunCompare(const Request& request, std::ostream& out, std::ostream& err)
{
    const std::string& first = request.paths[0];
    const std::string& second = request.paths[1];
    // One standard input stream can feed only one of the two pictures.
    if (first == kStandardStream && second == kStandardStream)
        return TellUsage(err, "compare reads standard input for one file only");
    const std::string diff = request.diff.value_or("");
    // Standard output carries the measures.
    if (!diff.empty() && OutputDescriptor(diff) == STDOUT_FILENO)
        return TellUsage(err, "--diff cannot write to standard output, where the measures go");
    std::string problem = TerminalProblem(first == kStandardStream ? first : second, diff);
    if (problem.empty() && !diff.empty())
        problem = FormatProblem(request, diff);
    if (!problem.empty())
        return TellUsage(err, problem);
    // The check runs before reading, so a --diff that is, or links to, A or B is refused without
    // touching either file.
    if (const std::string* input = diff.empty() ? nullptr : OverwrittenInput(diff, request.paths))
        return TellFailure(err, {diff, kOverwritesItsInput, Side::Output, "it is " + ShownName(*input)});

    Picture a;
    Picture b;
    Failure failure;
    // One budget covers both reads, so the second picture is refused if the first has already
    // taken the memory it would need.
    CMemoryBudget memory(CMemoryBudget::Available());
    const ReadLimits limits{request.maxPixels, std::nullopt, &memory};
    if (!ReadPicture(first, a, failure, limits) || !ReadPicture(second, b, failure, limits))
        return TellFailure(err, failure);
    const SampleView x = a.View();
    const SampleView y = b.View();
    char text[160];
    // A size mismatch is a failure of the files, not of the command line, so it exits with Failure
    // rather than WrongUsage.
    if (x.width != y.width || x.height != y.height) {
        std::snprintf(text, sizeof text, "the images differ in size (%dx%d and %dx%d)", x.width, x.height, y.width, y.height);
        Tell(err, text);
        return ExitStatus::Failure;
    }
    // Samples of different channels or depths are not the same measure: comparing them would
    // give a number that means nothing.
    if (a.ColourChannels() != b.ColourChannels() || a.Depth() != b.Depth()) {
        std::snprintf(text, sizeof text, "the images differ in layout (%s %d-bit and %s %d-bit)", a.ColourChannels() == 1 ? "grey" : "colour",
                      a.Depth(), b.ColourChannels() == 1 ? "grey" : "colour", b.Depth());
        Tell(err, text);
        return ExitStatus::Failure;
    }
    ImageMetrics metrics;
    if (!MeasureImages(x, y, metrics))
        return TellFailure(err, {first, kNoMemoryToMeasure, Side::None, ""});
    // The difference is written only after measuring succeeds. The measures are printed only after
    // it is written, so a failed --diff prints no numbers.
    if (request.diff && !WriteDifference(request, a, b, failure))
        return TellFailure(err, failure);
    return PrintMeasures(metrics, request.json, out, err);
}
