// The two image operations at 1, 12 and 48 megapixels, on one thread and on every thread of the
// shared pool, beside the copy pass: memcpy of the same bytes from one picture into another,
// timed in the same run with the same threads, which is the memory limit the operations are
// measured against. The plain forms and the narrower kernels run at 12 megapixels. Every
// figure is also given as ns_per_px; a closing table gives each operation's time as a multiple
// of the copy pass's and the all-threads time as a multiple of the one-thread time.
//
// The operations on other layouts of samples (8-bit grey, 16-bit grey, 16-bit RGB) run at 12
// and 48 megapixels on every thread, each beside a copy pass over as many bytes as its picture
// holds, and get a closing table of their own.
#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseSamples.h"
#include "quelmar/filter/ImpulseRestoration.h"
#include "quelmar/filter/MedianFilter.h"
#include "quelmar/filter/MedianSamples.h"
#include "shared/image/RgbaImage.h"
#include "shared/image/SampleImage.h"
#include "shared/parallel/CThreadPool.h"
#include "shared/parallel/ThreadUse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size
{
    std::int32_t width;
    std::int32_t height;
};
// Indexed by the benchmarks' first argument.
constexpr Size kSizes[] = {{1000, 1000}, {4000, 3000}, {8000, 6000}};
constexpr const char* kSizeNames[] = {"1 MP", "12 MP", "48 MP"};
constexpr int kSizeCount = 3;
constexpr int kTwelve = 1;
constexpr int kRestoreLevels[] = {10, 50, 90};

std::size_t PixelsOf(int size)
{
    return static_cast<std::size_t>(kSizes[size].width) * static_cast<std::size_t>(kSizes[size].height);
}

// A smooth picture with 20 per cent impulse noise: what the filter is for.
const CRgbaImage& Picture(int size)
{
    static CRgbaImage pictures[kSizeCount];
    CRgbaImage& picture = pictures[size];
    if (picture.m_pData == nullptr) {
        const auto [width, height] = kSizes[size];
        picture.Create(width, height);
        std::mt19937 random(7);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t r = (x * 255 / width) & 0xFF;
                const std::uint32_t g = (y * 255 / height) & 0xFF;
                const std::uint32_t b = ((x + y) / 31) & 0xFF;
                std::uint32_t pixel = r | (g << 8) | (b << 16) | 0xFF000000u;
                const std::uint32_t roll = random() % 10;
                if (roll < 2)
                    pixel = roll == 0 ? 0xFF000000u : 0xFFFFFFFFu;
                picture.m_pData[static_cast<std::size_t>(y) * width + x] = pixel;
            }
        }
    }
    return picture;
}

void CopyPicture(int size, CRgbaImage& image)
{
    image.Create(kSizes[size].width, kSizes[size].height);
    std::memcpy(image.m_pData, Picture(size).m_pData, PixelsOf(size) * sizeof(std::uint32_t));
}

ThreadUse Threads(benchmark::State& state)
{
    return {&CThreadPool::Shared(), static_cast<unsigned>(state.range(1))};
}

void CountPixels(benchmark::State& state, std::size_t pixels)
{
    state.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// memcpy of every pixel into another picture, in as many bands as threads.
void CopyPass(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const ThreadUse threads = Threads(state);
    CRgbaImage shown;
    CopyPicture(size, shown);
    const std::uint32_t* source = Picture(size).m_pData;
    const std::size_t pixels = PixelsOf(size);
    const std::size_t bands = threads.threads;
    auto copyBand = [&](std::size_t band) {
        const std::size_t begin = pixels * band / bands;
        const std::size_t end = pixels * (band + 1) / bands;
        std::memcpy(shown.m_pData + begin, source + begin, (end - begin) * sizeof(std::uint32_t));
    };
    for (auto _ : state) {
        threads.pool->Run(bands, threads.threads, copyBand);
        benchmark::ClobberMemory();
    }
    CountPixels(state, pixels);
}

// Pass after pass over the same picture, as the Filter command runs: the networks have no
// branches, so the pixels' values do not change the time.
void Filter(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    CRgbaImage image;
    CopyPicture(size, image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FilterImage(image, FilterKernel::Best, CPlaneAllocator::Default(), Threads(state)));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(size));
}

void Corrupt(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    CRgbaImage shown;
    CopyPicture(size, shown);
    CNoiseGenerator generator;
    for (auto _ : state) {
        CorruptImage(Picture(size), shown, 50, generator, NoiseKernel::Best, Threads(state));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(size));
}

// The kernels and the plain forms, one thread, 12 megapixels.
template <bool reference>
void FilterForm(benchmark::State& state)
{
    const auto kernel = static_cast<FilterKernel>(state.range(0));
    if (!reference && !FilterKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    CRgbaImage image;
    CopyPicture(kTwelve, image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference ? FilterImageReference(image) : FilterImage(image, kernel));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(kTwelve));
}

template <bool reference>
void CorruptForm(benchmark::State& state)
{
    const auto kernel = static_cast<NoiseKernel>(state.range(0));
    if (!reference && !NoiseKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    CRgbaImage shown;
    CopyPicture(kTwelve, shown);
    CNoiseGenerator generator;
    for (auto _ : state) {
        if (reference)
            CorruptImageReference(Picture(kTwelve), shown, 50, generator);
        else
            CorruptImage(Picture(kTwelve), shown, 50, generator, kernel);
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(kTwelve));
}

// ---- Other layouts of samples ----------------------------------------------------------------

struct SampleLayout
{
    int channels;
    int depth;
    const char* name;
};
// Indexed by the sample benchmarks' first argument.
constexpr SampleLayout kSampleLayouts[] = {{1, 8, "grey 8"}, {1, 16, "grey 16"}, {3, 16, "RGB 16"}};
constexpr int kSampleLayoutCount = 3;

// The record's picture in the layout: grey from red, colours from red, green and blue, 16-bit
// samples as v x 257 plus a low byte that varies, so that every bit of them is worked on.
bool MakeSamples(int layout, int size, CSampleImage& image)
{
    const auto [channels, depth, name] = kSampleLayouts[layout];
    const auto [width, height] = kSizes[size];
    if (!image.Create(width, height, channels, depth))
        return false;
    const SampleView view = image.View();
    const CRgbaImage& picture = Picture(size);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = picture.m_pData[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = (pixel >> (8 * c)) & 0xFF;
                view.SetSample(x, y, c, depth == 16 ? v * 257 + static_cast<std::uint32_t>((x * 7 + y) & 0x7F) - (v == 255 ? 0x7F : 0) : v);
            }
        }
    }
    return true;
}

ThreadUse SampleThreads(benchmark::State& state)
{
    return {&CThreadPool::Shared(), static_cast<unsigned>(state.range(2))};
}

// memcpy of every byte of the layout's picture into another, in as many bands as threads.
void CopySamples(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    const ThreadUse threads = SampleThreads(state);
    CSampleImage source;
    CSampleImage shown;
    if (!MakeSamples(layout, size, source) || !MakeSamples(layout, size, shown)) {
        state.SkipWithError("no memory for the pictures");
        return;
    }
    const std::size_t bytes = source.View().stride * static_cast<std::size_t>(source.View().height);
    const std::size_t bands = threads.threads;
    auto copyBand = [&](std::size_t band) {
        const std::size_t begin = bytes * band / bands / 64 * 64;
        const std::size_t end = band + 1 == bands ? bytes : bytes * (band + 1) / bands / 64 * 64;
        std::memcpy(shown.View().data + begin, source.View().data + begin, end - begin);
    };
    for (auto _ : state) {
        threads.pool->Run(bands, threads.threads, copyBand);
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(size));
}

void FilterSamplesPass(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    CSampleImage image;
    if (!MakeSamples(layout, size, image)) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(FilterSamples(image.View(), FilterKernel::Best, CPlaneAllocator::Default(), SampleThreads(state)));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(size));
}

void CorruptSamplesPass(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    CSampleImage source;
    CSampleImage shown;
    if (!MakeSamples(layout, size, source) || !MakeSamples(layout, size, shown)) {
        state.SkipWithError("no memory for the pictures");
        return;
    }
    CNoiseGenerator generator;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CorruptSamples(source.View(), shown.View(), 50, generator, NoiseKernel::Best, SampleThreads(state)));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(size));
}

// 12 and 48 megapixels, every thread.
void LayoutsAndSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"layout", "size", "threads"});
    for (int layout = 0; layout < kSampleLayoutCount; ++layout) {
        for (int size = kTwelve; size < kSizeCount; ++size)
            benchmark->Args({layout, size, static_cast<std::int64_t>(CThreadPool::Shared().Threads())});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SizesAndThreads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"size", "threads"});
    for (int size = 0; size < kSizeCount; ++size) {
        for (const unsigned threads : {1u, CThreadPool::Shared().Threads()}) {
            benchmark->Args({size, static_cast<std::int64_t>(threads)});
            if (CThreadPool::Shared().Threads() == 1)
                break;
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Keeps every run's time per iteration, by benchmark, for the closing table.
class CTimingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Each repetition, or the median alone when only aggregates are reported.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type == Run::RT_Iteration || median) && !run.error_occurred)
                times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;  // milliseconds
};

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Operation times as multiples of the copy pass with the same size and threads, and the
// all-threads times as multiples of the one-thread times; medians of the repetitions, with
// the lowest and highest run.
void PrintRatios(const CTimingReporter& reporter)
{
    auto spread = [&](const char* name, int size, unsigned threads) {
        const auto found = reporter.times.find(std::string(name) + "/size:" + std::to_string(size) + "/threads:" + std::to_string(threads) + "/real_time");
        return found == reporter.times.end() ? Spread{} : SpreadOf(found->second);
    };
    const unsigned all = CThreadPool::Shared().Threads();
    const char* operations[] = {"CopyPass", "FilterImage", "CorruptImage"};
    std::printf("\nMedian ms [lowest..highest run]; x: time over the copy pass's in the same run and threads\n");
    std::printf("%-6s %-8s %-28s %-34s %-34s\n", "size", "threads", "CopyPass", "FilterImage", "CorruptImage");
    for (int size = 0; size < kSizeCount; ++size) {
        for (const unsigned threads : {1u, all}) {
            const Spread copy = spread("CopyPass", size, threads);
            if (copy.median <= 0)
                continue;
            std::printf("%-6s %-8u", kSizeNames[size], threads);
            for (const char* operation : operations) {
                const Spread s = spread(operation, size, threads);
                char text[64];
                if (operation == operations[0])
                    std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f]", s.median, s.low, s.high);
                else
                    std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f] %.2fx", s.median, s.low, s.high, s.median / copy.median);
                std::printf(" %-*s", operation == operations[0] ? 28 : 34, text);
            }
            std::printf("\n");
            if (all == 1)
                break;
        }
    }
    if (all == 1)
        return;
    std::printf("\nAll %u threads over one thread (median over median)\n", all);
    std::printf("%-6s %-12s %-12s %-12s\n", "size", "CopyPass", "FilterImage", "CorruptImage");
    for (int size = 0; size < kSizeCount; ++size) {
        if (spread("CopyPass", size, all).median <= 0)
            continue;
        std::printf("%-6s", kSizeNames[size]);
        for (const char* operation : operations) {
            const double one = spread(operation, size, 1).median;
            const double many = spread(operation, size, all).median;
            char text[16] = "-";
            if (one > 0 && many > 0)
                std::snprintf(text, sizeof text, "%.2fx", many / one);
            std::printf(" %-12s", text);
        }
        std::printf("\n");
    }
}

// The detection-based restoration at 12 megapixels on every thread, at 10, 50 and 90 per cent
// noise over the filter's smooth picture; each run restores a fresh copy of the noisy picture,
// copied outside the timing.
void Restore(benchmark::State& state)
{
    const auto level = static_cast<std::int32_t>(state.range(0));
    const auto [width, height] = kSizes[kTwelve];
    CSampleImage clean;
    CSampleImage noisy;
    CSampleImage work;
    if (!clean.Create(width, height, 4, 8) || !noisy.Create(width, height, 4, 8) || !work.Create(width, height, 4, 8)) {
        state.SkipWithError("no memory for the pictures");
        return;
    }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            clean.View().SetSample(x, y, 0, static_cast<std::uint32_t>(8 + x * 240 / width));
            clean.View().SetSample(x, y, 1, static_cast<std::uint32_t>(8 + y * 240 / height));
            clean.View().SetSample(x, y, 2, static_cast<std::uint32_t>(8 + (x + y) / 31 % 240));
            clean.View().SetSample(x, y, 3, 255);
        }
    CNoiseGenerator generator;
    if (!CorruptSamples(clean.View(), noisy.View(), level, generator)) {
        state.SkipWithError("no noise");
        return;
    }
    const std::size_t bytes = noisy.View().stride * static_cast<std::size_t>(height);
    const RestorationWork all{VectorKernel::Best, {&CThreadPool::Shared(), CThreadPool::Shared().Threads()}};
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.View().data, noisy.View().data, bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(RestoreImpulses(work.View(), all));
        benchmark::ClobberMemory();
    }
    CountPixels(state, PixelsOf(kTwelve));
}

// The restoration's times as multiples of one pass of the filter over the same size, every
// thread.
void PrintRestorationRatios(const CTimingReporter& reporter)
{
    const auto filter = reporter.times.find("FilterImage/size:" + std::to_string(kTwelve) + "/threads:" +
                                            std::to_string(CThreadPool::Shared().Threads()) + "/real_time");
    bool header = false;
    for (const int level : kRestoreLevels) {
        const auto found = reporter.times.find("RestoreImpulses12MP/level:" + std::to_string(level) + "/real_time");
        if (found == reporter.times.end())
            continue;
        if (!header) {
            std::printf("\nRestoration, 12 MP, all threads. Median ms [lowest..highest run]; x: time over one FilterImage pass's\n");
            header = true;
        }
        const Spread s = SpreadOf(found->second);
        char ratio[32] = "-";
        if (filter != reporter.times.end())
            std::snprintf(ratio, sizeof ratio, "%.1fx", s.median / SpreadOf(filter->second).median);
        std::printf("%3d %%  %.2f [%.2f..%.2f] %s\n", level, s.median, s.low, s.high, ratio);
    }
}

// The same for the other layouts: each operation's time as a multiple of the copy pass over the
// same bytes, every thread.
void PrintSampleRatios(const CTimingReporter& reporter)
{
    const unsigned all = CThreadPool::Shared().Threads();
    auto spread = [&](const char* name, int layout, int size) {
        const auto found = reporter.times.find(std::string(name) + "/layout:" + std::to_string(layout) + "/size:" + std::to_string(size) +
                                               "/threads:" + std::to_string(all) + "/real_time");
        return found == reporter.times.end() ? Spread{} : SpreadOf(found->second);
    };
    const char* operations[] = {"CopySamples", "FilterSamples", "CorruptSamples"};
    bool header = false;
    for (int layout = 0; layout < kSampleLayoutCount; ++layout) {
        for (int size = kTwelve; size < kSizeCount; ++size) {
            const Spread copy = spread("CopySamples", layout, size);
            if (copy.median <= 0)
                continue;
            if (!header) {
                std::printf("\nOther layouts, all %u threads. Median ms [lowest..highest run]; x: time over the copy pass's over the same bytes\n", all);
                std::printf("%-8s %-6s %-28s %-34s %-34s\n", "layout", "size", "CopySamples", "FilterSamples", "CorruptSamples");
                header = true;
            }
            std::printf("%-8s %-6s", kSampleLayouts[layout].name, kSizeNames[size]);
            for (const char* operation : operations) {
                const Spread s = spread(operation, layout, size);
                char text[64];
                if (operation == operations[0])
                    std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f]", s.median, s.low, s.high);
                else
                    std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f] %.2fx", s.median, s.low, s.high, s.median / copy.median);
                std::printf(" %-*s", operation == operations[0] ? 28 : 34, text);
            }
            std::printf("\n");
        }
    }
}

}  // namespace

BENCHMARK(CopyPass)->Apply(SizesAndThreads);
BENCHMARK(Filter)->Name("FilterImage")->Apply(SizesAndThreads);
BENCHMARK(Corrupt)->Name("CorruptImage")->Apply(SizesAndThreads);
BENCHMARK(FilterForm<false>)
    ->Name("FilterImage12MP")
    ->ArgName("kernel")
    ->Arg(static_cast<int>(FilterKernel::Avx2))
    ->Arg(static_cast<int>(FilterKernel::Sse2))
    ->Arg(static_cast<int>(FilterKernel::Portable))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FilterForm<true>)->Name("FilterImageReference12MP")->Unit(benchmark::kMillisecond);
BENCHMARK(CorruptForm<false>)
    ->Name("CorruptImage12MP")
    ->ArgName("kernel")
    ->Arg(static_cast<int>(NoiseKernel::Avx2))
    ->Arg(static_cast<int>(NoiseKernel::Sse2))
    ->Arg(static_cast<int>(NoiseKernel::Portable))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CorruptForm<true>)->Name("CorruptImageReference12MP")->Unit(benchmark::kMillisecond);
BENCHMARK(CopySamples)->Apply(LayoutsAndSizes);
BENCHMARK(FilterSamplesPass)->Name("FilterSamples")->Apply(LayoutsAndSizes);
BENCHMARK(CorruptSamplesPass)->Name("CorruptSamples")->Apply(LayoutsAndSizes);
BENCHMARK(Restore)
    ->Name("RestoreImpulses12MP")
    ->ArgName("level")
    ->Arg(kRestoreLevels[0])
    ->Arg(kRestoreLevels[1])
    ->Arg(kRestoreLevels[2])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CTimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    PrintSampleRatios(reporter);
    PrintRestorationRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
