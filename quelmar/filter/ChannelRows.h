#pragma once
// One colour channel of a picture's rows, to a row of samples and back, for the restoration's
// kernels. In an unnamed namespace, as their bodies are: each kernel's file is compiled for its
// own instruction set, and must not share a copy with another.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// The unsigned type of `bytes` bytes.
template <std::size_t bytes>
using UnsignedOf = std::conditional_t<bytes == 1, std::uint8_t,
                                      std::conditional_t<bytes == 2, std::uint16_t, std::conditional_t<bytes == 4, std::uint32_t, std::uint64_t>>>;

// One channel of a row of pixels of `pixel` samples each, to a row of samples and back. Where a
// pixel is 1, 2 or 4 samples on a little-endian machine, each pixel is read and written as one
// word, shifted and masked: straight loops, which the compiler vectorises. Else sample by sample.
template <class Sample>
class CChannelRow
{
public:
    static void Read(const std::uint8_t* pixels, std::size_t pixel, std::size_t c, Sample* values, std::size_t width)
    {
        if (!WholePixels(pixel)) {
            for (std::size_t x = 0; x < width; ++x)
                values[x] = Get(pixels, pixel, c, x);
            return;
        }
        ForWord(pixel, [&](auto word) { ReadWords<decltype(word)>(pixels, c, values, width); });
    }

    static void Write(const std::uint16_t* restored, std::size_t pixel, std::size_t c, std::uint8_t* pixels, std::size_t width)
    {
        if (!WholePixels(pixel)) {
            for (std::size_t x = 0; x < width; ++x)
                Set(pixels, pixel, c, x, static_cast<Sample>(restored[x]));
            return;
        }
        ForWord(pixel, [&](auto word) { WriteWords<decltype(word)>(restored, c, pixels, width); });
    }

    // One sample, channel c of pixel x.
    static Sample Get(const std::uint8_t* pixels, std::size_t pixel, std::size_t c, std::size_t x)
    {
        Sample value;
        std::memcpy(&value, pixels + (x * pixel + c) * sizeof(Sample), sizeof(Sample));
        return value;
    }
    static void Set(std::uint8_t* pixels, std::size_t pixel, std::size_t c, std::size_t x, Sample value)
    {
        std::memcpy(pixels + (x * pixel + c) * sizeof(Sample), &value, sizeof(Sample));
    }

private:
    static bool WholePixels(std::size_t pixel)
    {
        return std::endian::native == std::endian::little && (pixel == 1 || pixel == 2 || pixel == 4);
    }

    // task(Word{}) with the word of a whole pixel.
    template <class Task>
    static void ForWord(std::size_t pixel, const Task& task)
    {
        if (pixel == 1)
            task(UnsignedOf<sizeof(Sample)>{});
        else if (pixel == 2)
            task(UnsignedOf<2 * sizeof(Sample)>{});
        else
            task(UnsignedOf<4 * sizeof(Sample)>{});
    }

    template <class Word>
    static void ReadWords(const std::uint8_t* __restrict pixels, std::size_t c, Sample* __restrict values, std::size_t width)
    {
        const auto shift = static_cast<unsigned>(8 * sizeof(Sample) * c);
        for (std::size_t x = 0; x < width; ++x) {
            Word word;
            std::memcpy(&word, pixels + x * sizeof(Word), sizeof(Word));
            values[x] = static_cast<Sample>(word >> shift);
        }
    }

    template <class Word>
    static void WriteWords(const std::uint16_t* __restrict restored, std::size_t c, std::uint8_t* __restrict pixels, std::size_t width)
    {
        const auto shift = static_cast<unsigned>(8 * sizeof(Sample) * c);
        const auto keep = static_cast<Word>(~(Word{static_cast<Sample>(~Sample{0})} << shift));
        for (std::size_t x = 0; x < width; ++x) {
            Word word;
            std::memcpy(&word, pixels + x * sizeof(Word), sizeof(Word));
            word = static_cast<Word>((word & keep) | static_cast<Word>(Word{static_cast<Sample>(restored[x])} << shift));
            std::memcpy(pixels + x * sizeof(Word), &word, sizeof(Word));
        }
    }
};

}  // namespace
