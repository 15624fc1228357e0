#include "tools/impulse/BatchRun.h"

#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseSamples.h"
#include "quelmar/filter/ImpulseRestoration.h"
#include "quelmar/filter/MedianFilter.h"
#include "quelmar/filter/MedianSamples.h"
#include "shared/parallel/CThreadPool.h"
#include "tools/impulse/BatchReport.h"
#include "tools/impulse/FileId.h"
#include "tools/impulse/FileList.h"
#include "tools/impulse/Messages.h"
#include "tools/impulse/NoiseStart.h"
#include "tools/impulse/PathNames.h"

#include <filesystem>
#include <map>
#include <new>
#include <string_view>
#include <unistd.h>

namespace {

// What identifies the file a path leads to: device and inode where it exists, else the path.
std::string Identity(const std::optional<FileId>& id, const std::string& path)
{
    if (id)
        return std::to_string(id->device) + ":" + std::to_string(id->inode);
    return "path:" + std::filesystem::path(path).lexically_normal().string();
}

bool FilterPicture(Picture& picture, FilterMethod method)
{
    if (method == FilterMethod::Detect)
        return RestoreImpulses(picture.View());
    return picture.InRecord() ? FilterImage(picture.image) : FilterSamples(picture.samples.View());
}

// `shown` becomes a picture of the loaded one's layout and size, its samples a copy.
bool CopyPicture(const Picture& loaded, Picture& shown)
{
    shown.hasAlpha = loaded.hasAlpha;
    shown.metadata = loaded.metadata;
    if (loaded.InRecord())
        return CopyImage(loaded.image, shown.image);
    return shown.samples.CreateCopy(loaded.samples.View());
}

// The picture to write: the filtered picture itself, or the last corruption in `shown`.
const Picture* Operate(const Request& request, const FileTask& task, Picture& picture, Picture& shown, Failure& failure)
{
    if (request.command == Command::Filter) {
        for (std::int32_t pass = 0; pass < request.passes; ++pass) {
            if (!FilterPicture(picture, request.method)) {
                failure = {task.input, kNoMemoryToFilter, Side::None, ""};
                return nullptr;
            }
        }
        return &picture;
    }
    // As the noise program holds them: the loaded image, and the shown one that starts as its
    // copy and is rebuilt from it by every corruption.
    if (!CopyPicture(picture, shown)) {
        failure = {task.input, kNoMemoryToCopy, Side::None, ""};
        return nullptr;
    }
    CNoiseGenerator generator(task.noiseStart);
    if (!picture.InRecord()) {
        for (std::int32_t k = 0; k < request.repeat; ++k)
            CorruptSamples(picture.samples.View(), shown.samples.View(), *request.level, generator);
        return &shown;
    }
    const CRgbaImage& image = picture.image;
    const ThreadUse threads = ThreadUse::ForPicture(image.PixelCount());
    for (std::int32_t k = 0; k < request.repeat; ++k)
        CorruptImage(image, shown.image, *request.level, generator, NoiseKernel::Best, threads);
    return &shown;
}

// Before any work: a picture the output cannot hold is refused as its write would be.
bool Holds(const FileTask& task, const Conversions& conversions, const Picture& picture, Failure& failure)
{
    std::string lost = WhatWouldBeLost(picture.ColourChannels(), picture.Depth(), picture.hasAlpha, task.format, conversions);
    if (lost.empty())
        return true;
    failure = {task.output, kCannotHoldPicture, Side::Output, std::move(lost)};
    return false;
}

void Process(const Request& request, const FileTask& task, CMemoryBudget& memory, CBatchReport& report)
{
    if (task.refusal) {
        report.Failed(*task.refusal);
        return;
    }
    try {
        Picture picture;
        Picture shown;
        Failure failure;
        const Picture* result = nullptr;
        const ReadLimits limits{request.maxPixels, task.format, &memory};
        if (ReadPicture(task.input, picture, failure, limits) && Holds(task, request.conversions, picture, failure) &&
            (result = Operate(request, task, picture, shown, failure)) != nullptr &&
            WritePicture(*result, task.format, request.conversions, task.output, failure))
            report.Done();
        else
            report.Failed(failure);
    } catch (const std::bad_alloc&) {
        report.Failed({task.input, kNoMemory, Side::None, ""});
    }
}

}  // namespace

Failure UnknownFormat(const std::string& output)
{
    std::string reason(1, '.');
    reason.append(ExtensionOf(output)).append("; it writes ").append(FormatNames()).append(", and --format chooses one");
    return {output, kUnwrittenFormat, Side::Output, std::move(reason)};
}

std::string OutputName(const std::string& input, const std::optional<ImageFormat>& format)
{
    std::string name(FileName(input));
    if (!format)
        return name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name + ExtensionFor(*format);
}

std::vector<FileTask> PlanTasks(const Request& request, const std::vector<ListEntry>& inputs)
{
    std::vector<FileTask> tasks;
    tasks.reserve(inputs.size());
    const std::uint32_t seed = request.seed.value_or(kProgramStart);
    for (const auto& [input, refusal] : inputs) {
        FileTask task;
        task.input = input;
        task.refusal = refusal;
        if (request.outputDir) {
            const std::string& dir = *request.outputDir;
            task.output = dir + (dir.back() == '/' ? "" : "/") + OutputName(input, request.format);
        } else {
            task.output = request.inPlace ? input : request.paths[1];
        }
        const std::optional<ImageFormat> format = OutputDescriptor(task.output) ? ImageFormat::Bmp : FormatFromName(task.output);
        task.format = request.format.value_or(format.value_or(ImageFormat::Bmp));
        if (!request.format && !format && !task.refusal)
            task.refusal = UnknownFormat(task.output);
        task.noiseStart = request.vary ? VariedStart(seed, FileName(input)) : seed;
        tasks.push_back(std::move(task));
    }
    if (!request.Batch())
        return tasks;

    // Many files: no output overwrites its own input unless asked, nor any other input (through
    // a link or not), and no two inputs share an output, whatever their order. Every input's
    // identity is known before the first file is written.
    std::vector<std::optional<FileId>> inputIdOf(tasks.size());
    std::map<FileId, std::size_t> inputIds;
    for (std::size_t i = tasks.size(); i-- > 0;) {
        inputIdOf[i] = IdOf(tasks[i].input);
        if (inputIdOf[i])
            inputIds[*inputIdOf[i]] = i;
    }
    std::map<std::string, std::vector<std::size_t>> byOutput;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        FileTask& task = tasks[i];
        if (task.refusal)
            continue;
        const std::string_view name = FileName(task.input);
        const std::optional<FileId>& inputId = inputIdOf[i];
        const std::optional<FileId> outputId = IdOf(task.output);
        const auto overwritten = outputId ? inputIds.find(*outputId) : inputIds.end();
        if (name.empty() || name == "." || name == "..")
            task.refusal = Failure{task.input, kCannotOpen, Side::Input, "no file name"};
        else if (outputId && outputId == inputId && !request.inPlace)
            task.refusal = Failure{task.output, kOverwritesItsInput, Side::Output, "--in-place allows it"};
        else if (overwritten != inputIds.end() && outputId != inputId)
            task.refusal = Failure{task.output, kOverwritesAnotherInput, Side::Output,
                                   "it is " + ShownName(tasks[overwritten->second].input)};
        byOutput[Identity(outputId, task.output)].push_back(i);
    }
    for (const auto& [identity, indices] : byOutput) {
        for (const std::size_t i : indices) {
            if (indices.size() > 1 && !tasks[i].refusal)
                tasks[i].refusal = Failure{tasks[i].input, kSharedOutput, Side::Output,
                                           ShownName(tasks[i].output)};
        }
    }
    return tasks;
}

ExitStatus RunBatch(const Request& request, std::ostream& err)
{
    std::vector<ListEntry> inputs;
    for (const auto& path : request.paths) {
        inputs.push_back({path, std::nullopt});
        if (!request.Batch())
            break;
    }
    if (request.listFile) {
        Failure failure;
        if (!ReadFileList(*request.listFile, request.nulSeparated, inputs, failure))
            return TellFailure(err, failure);
        if (inputs.empty()) {
            Tell(err, kNoInputFiles);
            return ExitStatus::Success;
        }
    }
    if (request.outputDir) {
        std::error_code error;
        std::filesystem::create_directories(*request.outputDir, error);
        if (error)
            return TellFailure(err, {*request.outputDir, kCannotCreateFolder, Side::Output, error.message()});
    }
    const std::vector<FileTask> tasks = PlanTasks(request, inputs);
    CBatchReport report(err, tasks.size(), request.Batch() && !request.quiet && ::isatty(STDERR_FILENO) == 1);
    CMemoryBudget memory(CMemoryBudget::Available());
    // Files go to the pool that the operations cut a large picture's bands onto, so files and
    // bands together never run more threads than there are processors (a file's bands run on its
    // own thread while every worker has a file). No output depends on it: each file is worked on
    // alone, and bands give the pixels one pass would.
    CThreadPool& pool = CThreadPool::Shared();
    pool.Run(tasks.size(), request.jobs == 0 ? pool.Threads() : request.jobs,
             [&](std::size_t i) { Process(request, tasks[i], memory, report); });
    report.Finish();
    return report.FailedCount() == 0 ? ExitStatus::Success : ExitStatus::Failure;
}
