#include "tools/impulse/BatchRun.h"

#include "mottlix/noise/NoiseCorruption.h"
#include "quelmar/filter/MedianFilter.h"
#include "shared/parallel/CThreadPool.h"
#include "tools/impulse/BatchReport.h"
#include "tools/impulse/NoiseStart.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// What identifies the file a path leads to: device and inode where it exists, else the path.
std::string Identity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return "path:" + std::filesystem::path(path).lexically_normal().string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The list's paths: one a line (or NUL-separated), empty entries skipped. Every entry is a file
// name as it stands: "-" is the file of that name, not standard input.
bool ReadList(const Request& request, std::vector<std::string>& inputs)
{
    FileBytes bytes;
    Failure failure;
    if (!ReadWholeFile(*request.listFile, bytes, failure)) {
        failure.message = "Cannot read the list of files!";
        std::fputs(FormatFailure(failure).c_str(), stderr);
        return false;
    }
    const char separator = request.nulSeparated ? '\0' : '\n';
    const char* text = reinterpret_cast<const char*>(bytes.data.get());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size; ++i) {
        if (i == bytes.size || text[i] == separator) {
            const std::string_view entry(text + start, i - start);
            if (!entry.empty())
                inputs.emplace_back(entry == kStandardStream ? "./-" : std::string(entry));
            start = i + 1;
        }
    }
    return true;
}

// The picture to write: the filtered image itself, or the last corruption in `shown`.
const CRgbaImage* Operate(const Request& request, const FileTask& task, CRgbaImage& image, CRgbaImage& shown, Failure& failure)
{
    if (request.command == Command::Filter) {
        for (std::int32_t pass = 0; pass < request.passes; ++pass) {
            if (!FilterImage(image)) {
                failure = {task.input, "not enough memory to filter the image", Side::None, ""};
                return nullptr;
            }
        }
        return &image;
    }
    // As the noise program holds them: the loaded image, and the shown one that starts as its
    // copy and is rebuilt from it by every corruption.
    if (!CopyImage(image, shown)) {
        failure = {task.input, "not enough memory for a copy of the image", Side::None, ""};
        return nullptr;
    }
    CNoiseGenerator generator(task.noiseStart);
    const ThreadUse threads = ThreadUse::ForPicture(static_cast<std::uint64_t>(image.m_nWidth) * static_cast<std::uint64_t>(image.m_nHeight));
    for (std::int32_t k = 0; k < request.repeat; ++k)
        CorruptImage(image, shown, *request.level, generator, NoiseKernel::Best, threads);
    return &shown;
}

void Process(const Request& request, const FileTask& task, CBatchReport& report)
{
    if (task.refusal) {
        report.Failed(*task.refusal);
        return;
    }
    try {
        Picture picture;
        CRgbaImage shown;
        Failure failure;
        const CRgbaImage* result = nullptr;
        if (ReadPicture(task.input, picture, failure) && (result = Operate(request, task, picture.image, shown, failure)) != nullptr &&
            WritePicture(*result, picture.hasAlpha, task.format, task.output, failure))
            report.Done();
        else
            report.Failed(failure);
    } catch (const std::bad_alloc&) {
        report.Failed({task.input, "not enough memory", Side::None, ""});
    }
}

}  // namespace

std::string OutputName(const std::string& input, const std::optional<ImageFormat>& format)
{
    std::string name(FileName(input));
    if (!format)
        return name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name + (*format == ImageFormat::Png ? ".png" : ".bmp");
}

std::vector<FileTask> PlanTasks(const Request& request, const std::vector<std::string>& inputs)
{
    std::vector<FileTask> tasks;
    tasks.reserve(inputs.size());
    const std::uint32_t seed = request.seed.value_or(kProgramStart);
    for (const auto& input : inputs) {
        FileTask task;
        task.input = input;
        if (request.outputDir) {
            const std::string& dir = *request.outputDir;
            task.output = dir + (dir.back() == '/' ? "" : "/") + OutputName(input, request.format);
        } else {
            task.output = request.inPlace ? input : request.paths[1];
        }
        task.format = task.output == kStandardStream ? request.format.value_or(ImageFormat::Bmp)
                                                     : request.format.value_or(FormatFromName(task.output));
        task.noiseStart = request.vary ? VariedStart(seed, FileName(input)) : seed;
        tasks.push_back(std::move(task));
    }
    if (!request.Batch())
        return tasks;

    // Many files: no output overwrites its own input unless asked, and no two inputs share an
    // output, whatever their order.
    std::map<std::string, std::vector<std::size_t>> byOutput;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        FileTask& task = tasks[i];
        const std::string_view name = FileName(task.input);
        if (name.empty() || name == "." || name == "..")
            task.refusal = Failure{task.input, "Cannot open a file!", Side::Input, "no file name"};
        else if (!request.inPlace && SameFile(task.input, task.output))
            task.refusal = Failure{task.output, "The output would overwrite its input!", Side::Output, "--in-place allows it"};
        byOutput[Identity(task.output)].push_back(i);
    }
    for (const auto& [identity, indices] : byOutput) {
        for (const std::size_t i : indices) {
            if (indices.size() > 1 && !tasks[i].refusal)
                tasks[i].refusal = Failure{tasks[i].input, "Another input would be written to the same file!", Side::Output, tasks[i].output};
        }
    }
    return tasks;
}

int RunBatch(const Request& request)
{
    std::vector<std::string> inputs;
    if (request.Batch()) {
        inputs = request.paths;
        if (request.listFile && !ReadList(request, inputs))
            return kFailure;
    } else {
        inputs = {request.paths[0]};
    }
    if (request.outputDir) {
        std::error_code error;
        std::filesystem::create_directories(*request.outputDir, error);
        if (error) {
            std::fputs(FormatFailure({*request.outputDir, "Cannot create the folder!", Side::Output, error.message()}).c_str(), stderr);
            return kFailure;
        }
    }
    const std::vector<FileTask> tasks = PlanTasks(request, inputs);
    CBatchReport report(tasks.size(), request.Batch() && !request.quiet && ::isatty(STDERR_FILENO) == 1);
    // Files go to the pool that the operations cut a large picture's bands onto, so files and
    // bands together never run more threads than there are processors (a file's bands run on its
    // own thread while every worker has a file). No output depends on it: each file is worked on
    // alone, and bands give the pixels one pass would.
    CThreadPool& pool = CThreadPool::Shared();
    pool.Run(tasks.size(), request.jobs == 0 ? pool.Threads() : request.jobs,
             [&](std::size_t i) { Process(request, tasks[i], report); });
    report.Finish();
    return report.FailedCount() == 0 ? kSuccess : kFailure;
}
