#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "impulse-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

BmpBuilder::BmpBuilder(std::int32_t w, std::int32_t h) : BmpBuilder(w, h, true) {}

BmpBuilder BmpBuilder::Sparse(std::int32_t w, std::int32_t h)
{
    return BmpBuilder(w, h, false);
}

BmpBuilder::BmpBuilder(std::int32_t w, std::int32_t h, bool generate) : width(w), height(h)
{
    const std::uint32_t rows = static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    const std::uint32_t stride = (3 * static_cast<std::uint32_t>(w > 0 ? w : 0) + 3) / 4 * 4;
    sizeImage = stride * rows;
    if (generate) {
        pixels.resize(sizeImage);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    fileSize = 54 + sizeImage;
}

bool BmpBuilder::WriteSparse(const std::string& path) const
{
    WriteAll(path, Build());
    const std::uint64_t full = std::max<std::uint64_t>(std::uint64_t{54} + sizeImage, std::filesystem::file_size(path));
    return ::truncate(path.c_str(), static_cast<off_t>(full)) == 0;
}

Bytes BmpBuilder::Build() const
{
    const std::size_t headerEnd = offBits > 54 ? offBits : 54;
    Bytes out(headerEnd + pixels.size(), 0);
    auto put = [&out](std::size_t at, std::uint32_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i, value >>= 8)
            out[at + i] = static_cast<std::uint8_t>(value);
    };
    put(0, type, 2);
    put(2, fileSize, 4);
    put(10, offBits, 4);
    put(14, infoSize, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, planes, 2);
    put(28, bitCount, 2);
    put(30, compression, 4);
    put(34, sizeImage, 4);
    put(38, 3780, 4);
    put(42, 3780, 4);
    std::copy(pixels.begin(), pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    return out;
}

Bytes StoreRows(const CRgbaImage& image, bool topDown, std::uint32_t padding)
{
    Bytes out;
    for (std::int32_t k = 0; k < image.m_nHeight; ++k) {
        const std::int32_t y = topDown ? k : image.m_nHeight - 1 - k;
        for (std::int32_t x = 0; x < image.m_nWidth; ++x) {
            const std::uint32_t p = image.m_pData[y * image.m_nWidth + x];
            out.push_back(static_cast<std::uint8_t>(p >> 16));
            out.push_back(static_cast<std::uint8_t>(p >> 8));
            out.push_back(static_cast<std::uint8_t>(p));
        }
        out.insert(out.end(), padding, 0);
    }
    return out;
}

std::uint32_t Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return r | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
}

void MakeF(CRgbaImage& image, std::int32_t width, std::int32_t height)
{
    image.Create(width, height);
    const std::uint32_t red = Rgba(255, 0, 0), blue = Rgba(0, 0, 255);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Stem in column 1; bars on rows 1 and 3 (the lower one shorter).
            const bool stem = x == 1 && y >= 1;
            const bool top = y == 1 && x >= 1;
            const bool middle = y == 3 && x >= 1 && x <= width / 2 + 1;
            image.m_pData[y * width + x] = stem || top || middle ? red : blue;
        }
    }
}

void MakeRandom(CRgbaImage& image, std::int32_t width, std::int32_t height, std::uint32_t seed, std::uint8_t alpha)
{
    image.Create(width, height);
    std::mt19937 generator(seed);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(width) * height; ++i)
        image.m_pData[i] = (generator() & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
}

std::vector<std::uint32_t> Pixels(const CRgbaImage& image)
{
    if (image.m_pData == nullptr)
        return {};
    return {image.m_pData, image.m_pData + static_cast<std::size_t>(image.m_nWidth) * static_cast<std::size_t>(image.m_nHeight)};
}

bool SamePixels(const CRgbaImage& a, const CRgbaImage& b)
{
    return a.m_pData && b.m_pData && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
           std::memcmp(a.m_pData, b.m_pData, static_cast<std::size_t>(a.m_nWidth) * static_cast<std::size_t>(a.m_nHeight) * 4) == 0;
}

bool SameColours(const CRgbaImage& a, const CRgbaImage& b)
{
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight)
        return false;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(a.m_nWidth) * a.m_nHeight; ++i)
        if ((a.m_pData[i] & 0x00FFFFFFu) != (b.m_pData[i] & 0x00FFFFFFu))
            return false;
    return true;
}
