// The two image operations at 4000 x 3000, fast and plain forms, beside a plain read and write
// of the same pixels, which is the memory limit the fast forms are measured against. Every
// figure is also given as ns_per_px.
#include "mottlix/noise/NoiseCorruption.h"
#include "quelmar/filter/MedianFilter.h"
#include "shared/image/RgbaImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// A smooth picture with 20 per cent impulse noise: what the filter is for.
const CRgbaImage& Picture()
{
    static CRgbaImage picture;
    if (picture.m_pData == nullptr) {
        picture.Create(kWidth, kHeight);
        std::mt19937 random(7);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t r = (x * 255 / kWidth) & 0xFF;
                const std::uint32_t g = (y * 255 / kHeight) & 0xFF;
                const std::uint32_t b = ((x + y) / 31) & 0xFF;
                std::uint32_t pixel = r | (g << 8) | (b << 16) | 0xFF000000u;
                const std::uint32_t roll = random() % 10;
                if (roll < 2)
                    pixel = roll == 0 ? 0xFF000000u : 0xFFFFFFFFu;
                picture.m_pData[static_cast<std::size_t>(y) * kWidth + x] = pixel;
            }
        }
    }
    return picture;
}

void CopyPicture(CRgbaImage& image)
{
    if (image.m_pData == nullptr)
        image.Create(kWidth, kHeight);
    std::memcpy(image.m_pData, Picture().m_pData, kPixels * sizeof(std::uint32_t));
}

void CountPixels(benchmark::State& state)
{
    state.counters["ns_per_px"] =
        benchmark::Counter(static_cast<double>(kPixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads every pixel and writes it back changed, in place (as the filter works).
void MemoryPassInPlace(benchmark::State& state)
{
    CRgbaImage image;
    CopyPicture(image);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPixels; ++i)
            image.m_pData[i] ^= 0x00010101u;
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

// Reads every pixel of one image and writes it into another (as the corruption works).
void MemoryPassCopy(benchmark::State& state)
{
    CRgbaImage shown;
    CopyPicture(shown);
    const std::uint32_t* source = Picture().m_pData;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPixels; ++i)
            shown.m_pData[i] = source[i] ^ 0x00010101u;
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

template <bool reference>
void Filter(benchmark::State& state)
{
    const auto kernel = static_cast<FilterKernel>(state.range(0));
    if (!reference && !FilterKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    CRgbaImage image;
    for (auto _ : state) {
        state.PauseTiming();
        CopyPicture(image);
        state.ResumeTiming();
        benchmark::DoNotOptimize(reference ? FilterImageReference(image) : FilterImage(image, kernel));
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

template <bool reference>
void Corrupt(benchmark::State& state)
{
    const auto kernel = static_cast<NoiseKernel>(state.range(0));
    if (!reference && !NoiseKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    CRgbaImage shown;
    CopyPicture(shown);
    CNoiseGenerator generator;
    for (auto _ : state) {
        if (reference)
            CorruptImageReference(Picture(), shown, 50, generator);
        else
            CorruptImage(Picture(), shown, 50, generator, kernel);
        benchmark::ClobberMemory();
    }
    CountPixels(state);
}

}  // namespace

BENCHMARK(MemoryPassInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryPassCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter<false>)
    ->Name("FilterImage")
    ->ArgName("kernel")
    ->Arg(static_cast<int>(FilterKernel::Best))
    ->Arg(static_cast<int>(FilterKernel::Sse2))
    ->Arg(static_cast<int>(FilterKernel::Portable))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Filter<true>)->Name("FilterImageReference")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Corrupt<false>)
    ->Name("CorruptImage")
    ->ArgName("kernel")
    ->Arg(static_cast<int>(NoiseKernel::Best))
    ->Arg(static_cast<int>(NoiseKernel::Sse2))
    ->Arg(static_cast<int>(NoiseKernel::Portable))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Corrupt<true>)->Name("CorruptImageReference")->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
