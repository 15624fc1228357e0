// Load and save of a 4000 x 3000 picture against the floor the system sets: a bare read of the
// same file into fresh memory plus one pass over its bytes, and a bare write of as many bytes.
// The careful file handling alone (CFile writing the same bytes) is measured against the bare
// write that is synced and renamed over the target, and, in place (the target has a second hard
// link), against a bare write into the file that is cut to length and synced.

#include "platform/core/CFile.h"
#include "shared/image/RgbaImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Files
{
    Files()
    {
        char pattern[] = "/tmp/bench-bmp-XXXXXX";
        folder = ::mkdtemp(pattern);
        source = folder + "/in.bmp";
        CRgbaImage image;
        image.Create(kWidth, kHeight);
        std::uint32_t state = 1;
        for (int i = 0; i < kWidth * kHeight; ++i)
            image.m_pData[i] = (state = state * 1664525u + 1013904223u) >> 8;
        image.SaveBmp(CString::FromUtf8(source));
    }
    ~Files()
    {
        std::remove(source.c_str());
        for (const char* name : {"/out.bmp", "/out-link.bmp", "/raw.bin", "/raw-link.bin"})
            std::remove((folder + name).c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder, source;
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

void SetPixels(benchmark::State& state)
{
    // Seconds per pixel; printed with an SI prefix (n for nanoseconds).
    state.counters["per_px"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadBmp(benchmark::State& state)
{
    const CString path = CString::FromUtf8(TheFiles().source);
    for (auto _ : state) {
        CRgbaImage image;
        benchmark::DoNotOptimize(image.LoadBmp(path));
        benchmark::DoNotOptimize(image.m_pData);
    }
    SetPixels(state);
}

void BM_BareReadAndPass(benchmark::State& state)
{
    const std::string& path = TheFiles().source;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
        benchmark::DoNotOptimize(::read(fd, buffer.get(), size));
        ::close(fd);
        unsigned sum = 0;
        for (off_t i = 0; i < size; ++i)
            sum += buffer[i];
        benchmark::DoNotOptimize(sum);
    }
    SetPixels(state);
}

constexpr std::size_t kFileSize = 54 + static_cast<std::size_t>(kWidth) * 3 * kHeight;

// Makes path an existing file, with a second hard link when the save is to go in place; false
// (and the benchmark skipped) when the folder does not allow it, which would time another path.
bool PrepareTarget(benchmark::State& state, const std::string& path, bool inPlace)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create the target file");
        return false;
    }
    ::close(fd);
    const std::string link = path.substr(0, path.rfind('.')) + "-link" + path.substr(path.rfind('.'));
    std::remove(link.c_str());
    if (inPlace && ::link(path.c_str(), link.c_str()) != 0) {
        state.SkipWithError("cannot link the target file");
        return false;
    }
    return true;
}

void BM_SaveBmp(benchmark::State& state)
{
    CRgbaImage image;
    image.LoadBmp(CString::FromUtf8(TheFiles().source));
    const std::string out = TheFiles().folder + "/out.bmp";
    if (!PrepareTarget(state, out, state.range(0) != 0))
        return;
    const CString path = CString::FromUtf8(out);
    for (auto _ : state)
        benchmark::DoNotOptimize(image.SaveBmp(path));
    SetPixels(state);
}

// The file handling of a save on its own: CFile writing a finished buffer.
void BM_CarefulWrite(benchmark::State& state)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kFileSize]());
    const std::string out = TheFiles().folder + "/out.bmp";
    if (!PrepareTarget(state, out, state.range(0) != 0))
        return;
    const CString path = CString::FromUtf8(out);
    for (auto _ : state) {
        CFile file;
        file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write(buffer.get(), static_cast<UINT>(kFileSize));
        benchmark::DoNotOptimize(file.Close());
    }
    SetPixels(state);
}

// The same bytes written plainly, and written the way a save commits them (synced, then
// renamed over the target), so the cost of never destroying the old file shows on its own.
void BM_BareWrite(benchmark::State& state)
{
    const bool committed = state.range(0) != 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kFileSize]());
    const std::string path = TheFiles().folder + "/raw.bin";
    const std::string temp = path + ".part";
    for (auto _ : state) {
        const int fd = ::open((committed ? temp : path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, buffer.get(), kFileSize));
        if (committed)
            ::fsync(fd);
        ::close(fd);
        if (committed)
            ::rename(temp.c_str(), path.c_str());
    }
    SetPixels(state);
}

// The floor of a save in place: the bytes written over the existing file, cut to length, synced.
void BM_BareInPlaceWrite(benchmark::State& state)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kFileSize]());
    const std::string path = TheFiles().folder + "/raw.bin";
    if (!PrepareTarget(state, path, true))
        return;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        benchmark::DoNotOptimize(::write(fd, buffer.get(), kFileSize));
        benchmark::DoNotOptimize(::ftruncate(fd, static_cast<off_t>(kFileSize)));
        ::fsync(fd);
        ::close(fd);
    }
    SetPixels(state);
}

}  // namespace

BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadAndPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBmp)->Arg(0)->Arg(1)->ArgName("in_place")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarefulWrite)->Arg(0)->Arg(1)->ArgName("in_place")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWrite)->Arg(0)->Arg(1)->ArgName("synced")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInPlaceWrite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
