#pragma once
// The two BMP headers as data: where each field lies, and the one rule for where the stored
// rows lie, shared by the reader and the writer.

#include <cstddef>
#include <cstdint>

namespace bmp {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint32_t kMagic = 0x4D42;  // "BM"

struct Field
{
    std::size_t offset;
    std::size_t size;
};

// Offsets from the start of the file; all numbers little-endian.
constexpr Field bfType{0, 2};
constexpr Field bfSize{2, 4};
constexpr Field bfReserved1{6, 2};
constexpr Field bfReserved2{8, 2};
constexpr Field bfOffBits{10, 4};
constexpr Field biSize{14, 4};
constexpr Field biWidth{18, 4};
constexpr Field biHeight{22, 4};
constexpr Field biPlanes{26, 2};
constexpr Field biBitCount{28, 2};
constexpr Field biCompression{30, 4};
constexpr Field biSizeImage{34, 4};
constexpr Field biXPelsPerMeter{38, 4};
constexpr Field biYPelsPerMeter{42, 4};
constexpr Field biClrUsed{46, 4};
constexpr Field biClrImportant{50, 4};

inline std::uint32_t Get(const std::uint8_t* headers, Field f)
{
    std::uint32_t value = 0;
    for (std::size_t i = f.size; i-- > 0;)
        value = (value << 8) | headers[f.offset + i];
    return value;
}

inline void Put(std::uint8_t* headers, Field f, std::uint32_t value)
{
    for (std::size_t i = 0; i < f.size; ++i, value >>= 8)
        headers[f.offset + i] = static_cast<std::uint8_t>(value);
}

// Stored rows are 3W bytes of pixels plus P bytes of padding, H of them, in S bytes. The
// padding follows from S, not from W: P = (S - 3WH) / H, and the R = (S - 3WH) mod H bytes
// after the last row are never touched. Requires S >= 3WH, W >= 1, H >= 1.
struct RowLayout
{
    std::uint64_t pixelBytes;  // 3W
    std::uint64_t padding;     // P
    std::uint64_t Pitch() const { return pixelBytes + padding; }
    // One past the last pixel byte of the last stored row.
    std::uint64_t End(std::uint64_t rows) const { return (rows - 1) * Pitch() + pixelBytes; }
};

inline RowLayout LayoutFromSize(std::uint64_t size, std::uint64_t width, std::uint64_t height)
{
    const std::uint64_t pixelBytes = 3 * width;
    return {pixelBytes, (size - pixelBytes * height) / height};
}

// What the writer stores: rows padded with zero bytes to a multiple of 4.
inline std::uint64_t WrittenStride(std::uint64_t width) { return (3 * width + 3) / 4 * 4; }

}  // namespace bmp
