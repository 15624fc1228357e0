#include "mottlix/noise/NoiseSamples.h"

#include "mottlix/noise/NoiseSamplesRuns.h"

#include <algorithm>
#include <cstddef>

namespace {


// Pixels marked at a time: the marks stay in the first-level cache while they are applied, and
// each start of a kernel's run (a few dozen single steps) is spread over many pixels.
constexpr std::size_t kChunk = 4096;
// Bands start on multiples of this many pixels.
constexpr std::size_t kBandStep = 64;

// The kernel's forms as built.
constexpr KernelForms<SampleNoiseKernel (*)(int, int)> kNoiseForms{
    SampleNoisePortable,
#if defined(__SSE2__)
    SampleNoiseSse2,
#else
    nullptr,
#endif
#if defined(MOTTLIX_NOISE_AVX2)
    SampleNoiseAvx2,
#else
    nullptr,
#endif
#if defined(MOTTLIX_NOISE_AVX512)
    SampleNoiseAvx512,
#else
    nullptr,
#endif
};

SampleNoiseKernel KernelFor(NoiseKernel kernel, int channels, int depth)
{
    return kNoiseForms.For(kernel)(channels, depth);
}

// The marks of `count` pixels, drawing from `generator`, which ends past the last.
void MarkRun(std::uint8_t* marks, std::size_t count, std::int32_t level, CNoiseGenerator& generator, MarkRunFn mark)
{
    const std::size_t done = mark(marks, count, level, generator.GetState());
    generator.Skip(done);
    for (std::size_t i = done; i < count; ++i)
        marks[i] = NoiseMark(generator.Next(), level);
}

}  // namespace

bool CorruptSamples(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator,
                    NoiseKernel kernel)
{
    return CorruptSamples(source, shown, level, generator, kernel, ThreadUse::ForPicture(shown.Valid() ? shown.PixelCount() : 0));
}

bool CorruptSamples(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator,
                    NoiseKernel kernel, ThreadUse threads)
{
    if (!source.Valid() || !shown.Valid() || source.channels != shown.channels || source.depth != shown.depth)
        return false;
    // r mod 100 is 0..99, so these bounds decide exactly as the level itself.
    level = std::clamp(level, 0, 100);
    const SampleNoiseKernel kernels = KernelFor(kernel, shown.channels, shown.depth);

    // The pixels of `shown` in drawing order, up to the end of the last row that `source` has
    // too; only the columns `source` has are written. Bands of them, each from a copy of the
    // generator jumped ahead to its first pixel; only this thread touches the generator itself,
    // which then jumps past every pixel of `shown`, where one run would leave it.
    const CNoiseGenerator start = generator;
    const std::size_t width = static_cast<std::size_t>(shown.width);
    const std::size_t columns = static_cast<std::size_t>(std::min(source.width, shown.width));
    const std::size_t count = static_cast<std::size_t>(std::min(source.height, shown.height)) * width;
    const std::size_t pixelBytes = static_cast<std::size_t>(shown.channels) * shown.SampleBytes();
    // Rows one after another in both, with nothing between: one stretch of samples, marked and
    // written in one go. Otherwise the marks of a stretch go through memory of their own, to be
    // written row by row.
    const bool packed = columns == width && source.stride == source.RowBytes() && shown.stride == shown.RowBytes();
    const std::size_t bands = std::min<std::size_t>(threads.Bands(), (count + kBandStep - 1) / kBandStep);
    auto begin = [count, bands](std::size_t band) {
        return band == bands ? count : count / kBandStep * band / bands * kBandStep;
    };
    auto corruptBand = [&](std::size_t band) {
        CNoiseGenerator bandGenerator = start;
        bandGenerator.Skip(begin(band));
        alignas(64) std::uint8_t marks[kChunk];
        std::size_t i = begin(band);
        const std::size_t end = begin(band + 1);
        if (packed) {
            const std::size_t done = kernels.corrupt(source.data + i * pixelBytes, shown.data + i * pixelBytes, end - i, level,
                                                     bandGenerator.GetState());
            bandGenerator.Skip(done);
            i += done;
            MarkRun(marks, end - i, level, bandGenerator, kernels.mark);
            kernels.apply(marks, source.data + i * pixelBytes, shown.data + i * pixelBytes, end - i);
            return;
        }
        while (i < end) {
            const std::size_t n = std::min(kChunk, end - i);
            MarkRun(marks, n, level, bandGenerator, kernels.mark);
            std::size_t y = i / width;
            std::size_t x = i % width;
            for (std::size_t k = 0; k < n; ++y, x = 0) {
                const std::size_t along = std::min(n - k, width - x);
                if (x < columns) {
                    kernels.apply(marks + k, source.data + y * source.stride + x * pixelBytes, shown.data + y * shown.stride + x * pixelBytes,
                                  std::min(along, columns - x));
                }
                k += along;
            }
            i += n;
        }
    };
    threads.Run(bands, corruptBand);
    generator.Skip(shown.PixelCount());
    return true;
}

bool CorruptSamplesReference(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator)
{
    if (!source.Valid() || !shown.Valid() || source.channels != shown.channels || source.depth != shown.depth)
        return false;
    const int colours = shown.ColourChannels();
    for (std::int32_t y = 0; y < shown.height; ++y) {
        for (std::int32_t x = 0; x < shown.width; ++x) {
            const int r = generator.Next();
            if (y >= source.height || x >= source.width)
                continue;
            if (r % 100 >= level) {
                for (int c = 0; c < shown.channels; ++c)
                    shown.SetSample(x, y, c, source.Sample(x, y, c));
                continue;
            }
            const std::uint32_t value = r % 1000 < 500 ? 0 : shown.MaxSample();
            for (int c = 0; c < colours; ++c)
                shown.SetSample(x, y, c, value);
            if (shown.HasAlpha())
                shown.SetSample(x, y, colours, shown.MaxSample());
        }
    }
    return true;
}
