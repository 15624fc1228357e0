#include "mottlix/noise/NoiseCorruption.h"

#include "mottlix/noise/NoiseRuns.h"

#include <algorithm>
#include <cstddef>

namespace {

struct Extent
{
    std::size_t width = 0;
    std::size_t height = 0;
};

// Width and height of the pixels the image holds: 0 x 0 without a buffer.
Extent ExtentOf(const CRgbaImage& image)
{
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1)
        return {};
    return {static_cast<std::size_t>(image.m_nWidth), static_cast<std::size_t>(image.m_nHeight)};
}

// The kernel's forms as built.
constexpr KernelForms<CorruptRunFn> kRunForms{
    CorruptRunPortable,
#if defined(__SSE2__)
    CorruptRunSse2,
#else
    nullptr,
#endif
#if defined(MOTTLIX_NOISE_AVX2)
    CorruptRunAvx2,
#else
    nullptr,
#endif
#if defined(MOTTLIX_NOISE_AVX512)
    CorruptRunAvx512,
#else
    nullptr,
#endif
};

// Pixels [0, count) of a run, drawing from `generator` (as it stands before the run's first
// pixel), which ends past the run's last.
void CorruptRun(const std::uint32_t* in, std::uint32_t* out, std::size_t count, std::int32_t level, CNoiseGenerator& generator,
                CorruptRunFn kernelRun)
{
    const std::size_t done = kernelRun(in, out, count, level, generator.GetState());
    generator.Skip(done);
    for (std::size_t i = done; i < count; ++i)
        out[i] = NoisePixel(in[i], generator.Next(), level);
}

}  // namespace

bool NoiseKernelAvailable(NoiseKernel kernel)
{
    return kRunForms.Available(kernel);
}

void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level)
{
    const Extent to = ExtentOf(shown);
    CorruptImage(source, shown, level, CNoiseGenerator::Program(), NoiseKernel::Best, ThreadUse::ForPicture(to.width * to.height));
}

void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level, CNoiseGenerator& generator,
                  NoiseKernel kernel, ThreadUse threads)
{
    const Extent to = ExtentOf(shown);
    if (to.width == 0)
        return;
    const Extent from = ExtentOf(source);
    // r mod 100 is 0..99, so these bounds decide exactly as the level itself.
    level = std::clamp(level, 0, 100);
    const CorruptRunFn kernelRun = kRunForms.For(kernel);

    if (from.width == to.width && from.height == to.height) {
        // Bands that start on multiples of 16 pixels (whole cache lines of a picture that starts
        // on one, so no two threads write one line), each from a copy of the generator jumped
        // ahead to its first pixel. Only this thread touches the generator itself, which then
        // jumps past the last pixel, where one run would leave it.
        const CNoiseGenerator start = generator;
        const std::size_t count = to.width * to.height;
        const std::size_t bands = std::min<std::size_t>(threads.Bands(), (count + 15) / 16);
        auto begin = [count, bands](std::size_t band) { return band == bands ? count : count / 16 * band / bands * 16; };
        auto corruptBand = [&](std::size_t band) {
            CNoiseGenerator bandGenerator = start;
            bandGenerator.Skip(begin(band));
            CorruptRun(source.m_pData + begin(band), shown.m_pData + begin(band), begin(band + 1) - begin(band), level,
                       bandGenerator, kernelRun);
        };
        threads.Run(bands, corruptBand);
        generator.Skip(count);
        return;
    }
    const std::size_t columns = std::min(from.width, to.width);
    const std::size_t rows = std::min(from.height, to.height);
    for (std::size_t y = 0; y < rows; ++y) {
        CorruptRun(source.m_pData + y * from.width, shown.m_pData + y * to.width, columns, level, generator, kernelRun);
        generator.Skip(to.width - columns);
    }
    generator.Skip((to.height - rows) * to.width);
}

void CorruptImageReference(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level,
                           CNoiseGenerator& generator)
{
    const Extent to = ExtentOf(shown);
    const Extent from = ExtentOf(source);
    const std::size_t n = to.width * to.height;
    for (std::size_t i = 0; i < n; ++i) {
        const int r = generator.Next();
        const std::size_t y = i / to.width;
        const std::size_t x = i % to.width;
        if (y < from.height && x < from.width)
            shown.m_pData[i] = NoisePixel(source.m_pData[y * from.width + x], r, level);
    }
}
