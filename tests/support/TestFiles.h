#pragma once
// Files and pictures for tests: a private temporary folder, whole-file reads and writes, a
// builder for BMP files with any header values, and the asymmetric "F" picture.

#include "platform/core/CString.h"
#include "shared/image/RgbaImage.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    CString WidePath(const std::string& name) const { return CString::FromUtf8(Path(name)); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);

// A BMP file with every header field settable. The defaults describe a valid bottom-up 24-bit
// file of the given size, rows padded to 4 bytes, whose pixel bytes come from `pixels`
// (stored order, padding included) or are generated from the position when none are given.
struct BmpBuilder
{
    BmpBuilder(std::int32_t width, std::int32_t height);
    // The same headers without pixel bytes, for WriteSparse: no memory for a large picture.
    static BmpBuilder Sparse(std::int32_t width, std::int32_t height);

    std::uint16_t type = 0x4D42;
    std::uint32_t fileSize;     // bfSize
    std::uint32_t offBits = 54;
    std::uint32_t infoSize = 40;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage;    // biSizeImage
    Bytes pixels;               // everything after the headers (and after any header extension)

    Bytes Build() const;
    // Writes the headers and `pixels`, then lengthens the file to the headers and sizeImage
    // bytes with a hole of zeros, which takes neither disk nor memory. False if it cannot.
    bool WriteSparse(const std::string& path) const;

private:
    BmpBuilder(std::int32_t width, std::int32_t height, bool generate);
};

// Stored row bytes for a picture given top row first: bottom-up, or top-down when topDown,
// each row followed by `padding` zero bytes.
Bytes StoreRows(const CRgbaImage& image, bool topDown, std::uint32_t padding);

std::uint32_t Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// A red "F" on blue: shows a flip, a shifted row or swapped red and blue at a glance.
void MakeF(CRgbaImage& image, std::int32_t width, std::int32_t height);
// Pixels from a seeded generator, alpha as given.
void MakeRandom(CRgbaImage& image, std::int32_t width, std::int32_t height, std::uint32_t seed, std::uint8_t alpha = 255);

// Every pixel, top row first; none for an empty record.
std::vector<std::uint32_t> Pixels(const CRgbaImage& image);
// Both hold pixels, of the same size, and every byte of every pixel is the same, alpha included.
bool SamePixels(const CRgbaImage& a, const CRgbaImage& b);
// Red, green and blue of every pixel equal, and sizes equal.
bool SameColours(const CRgbaImage& a, const CRgbaImage& b);
