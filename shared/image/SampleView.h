#pragma once
// A picture as samples, whatever its layout: width x height pixels of 1 to 4 channels (grey,
// grey and alpha, red green blue, red green blue and alpha; alpha always last), 8 or 16 bits a
// sample (16-bit samples in the machine's own order), rows `stride` bytes apart. The view owns
// nothing. The programs' CRgbaImage is its 4-channel 8-bit case.

#include "shared/image/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct SampleView
{
    std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 4;
    int depth = 8;
    std::size_t stride = 0;

    bool HasAlpha() const { return channels == 2 || channels == 4; }
    int ColourChannels() const { return HasAlpha() ? channels - 1 : channels; }
    std::uint32_t MaxSample() const { return depth == 16 ? 0xFFFFu : 0xFFu; }
    std::size_t SampleBytes() const { return static_cast<std::size_t>(depth / 8); }
    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * SampleBytes(); }
    // Width times height, 0 when either is below 1.
    std::uint64_t PixelCount() const
    {
        return width < 1 || height < 1 ? 0 : static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    // A layout the operations know, with rows that do not overlap.
    bool ValidLayout() const
    {
        return width >= 1 && height >= 1 && channels >= 1 && channels <= 4 && (depth == 8 || depth == 16) && stride >= RowBytes();
    }
    // That, and pixels to work on.
    bool Valid() const { return data != nullptr && ValidLayout(); }

    std::uint32_t Sample(std::int32_t x, std::int32_t y, int c) const
    {
        const std::uint8_t* at = Address(x, y, c);
        if (depth == 8)
            return *at;
        std::uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    void SetSample(std::int32_t x, std::int32_t y, int c, std::uint32_t value) const
    {
        std::uint8_t* at = Address(x, y, c);
        if (depth == 8) {
            *at = static_cast<std::uint8_t>(value);
            return;
        }
        const auto wide = static_cast<std::uint16_t>(value);
        std::memcpy(at, &wide, sizeof wide);
    }

private:
    std::uint8_t* Address(std::int32_t x, std::int32_t y, int c) const
    {
        return data + static_cast<std::size_t>(y) * stride +
               (static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * SampleBytes();
    }
};

// The record's pixels as a view: red, green, blue and alpha bytes, rows packed.
inline SampleView ViewOf(const CRgbaImage& image)
{
    return {reinterpret_cast<std::uint8_t*>(image.m_pData), image.m_nWidth, image.m_nHeight, 4, 8,
            static_cast<std::size_t>(image.m_nWidth) * 4};
}
