#pragma once
// Kernels of the fast corruption. A kernel corrupts a run of pixels, drawing one value per
// pixel from the generator state it is given (the state before the run's first step), and
// returns how many pixels it did: a whole number of its blocks, the rest is the caller's.
// The level it gets is already limited to 0..100.

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t kBlackPixel = 0xFF000000u;  // red, green, blue 0; alpha 255
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

// The rule for one pixel and the value r drawn for it.
inline std::uint32_t NoisePixel(std::uint32_t source, int r, std::int32_t level)
{
    if (r % 100 >= level)
        return source;
    return r % 1000 < 500 ? kBlackPixel : kWhitePixel;
}

using CorruptRunFn = std::size_t (*)(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                                     std::int32_t level, std::uint32_t state);

std::size_t CorruptRunPortable(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                               std::int32_t level, std::uint32_t state);
#if defined(__SSE2__)
std::size_t CorruptRunSse2(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                           std::int32_t level, std::uint32_t state);
#endif
#if defined(MOTTLIX_NOISE_AVX2)
std::size_t CorruptRunAvx2(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                           std::int32_t level, std::uint32_t state);
#endif
#if defined(MOTTLIX_NOISE_AVX512)
std::size_t CorruptRunAvx512(const std::uint32_t* source, std::uint32_t* shown, std::size_t count,
                             std::int32_t level, std::uint32_t state);
#endif
