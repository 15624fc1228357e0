#pragma once
// The one in-memory image type: width, height and an owned array of 32-bit pixels whose bytes
// are red, green, blue, alpha in address order (OpenGL's GL_RGBA / GL_UNSIGNED_BYTE), top row
// first, rows without gaps. Fields are public: the operations and the view read them directly.

#include "platform/core/WinTypes.h"

#include <cstdint>

class CRgbaImage
{
public:
    std::uint32_t* m_pData = nullptr;  // m_nWidth x m_nHeight pixels; null while empty
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::uint8_t m_nAlpha = 255;       // alpha that the BMP reader gives every pixel

    CRgbaImage() = default;
    ~CRgbaImage();
    CRgbaImage(const CRgbaImage&) = delete;
    CRgbaImage& operator=(const CRgbaImage&) = delete;

    // A fresh array of width x height pixels, contents undefined. Width or height below 1:
    // false, record untouched. Otherwise the old array is freed first, and a failed
    // allocation leaves the record empty.
    bool Create(std::int32_t width, std::int32_t height);
    // The pixels the record holds: 0 without a buffer.
    std::uint64_t PixelCount() const
    {
        return m_pData == nullptr || m_nWidth < 1 || m_nHeight < 1 ? 0 : static_cast<std::uint64_t>(m_nWidth) * static_cast<std::uint64_t>(m_nHeight);
    }
    // Every byte of every pixel to 0.
    void Clear();
    // Reads an uncompressed 24-bit BMP file; tells the user of a refusal itself. The format
    // itself is BmpCodec's; this adds the file and the messages.
    bool LoadBmp(LPCTSTR path);
    // Writes the record as a bottom-up 24-bit BMP file; tells the user of a failure itself.
    bool SaveBmp(LPCTSTR path) const;
};

// `to` becomes a copy of `from`, its size and every pixel, in an array of its own created by
// `to.Create` (its m_nAlpha stays). An empty `from`: false, `to` untouched. A failed allocation
// leaves `to` empty, as Create does.
bool CopyImage(const CRgbaImage& from, CRgbaImage& to);
