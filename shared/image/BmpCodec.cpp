#include "shared/image/BmpCodec.h"

#include "shared/image/PixelRows.h"

#include <array>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

struct ResultText
{
    BmpResult result;
    const char* text;
};

constexpr ResultText kMessages[] = {
    {BmpResult::CannotOpen, file_message::kCannotOpen},
    {BmpResult::CannotRead, file_message::kCannotRead},
    {BmpResult::NotBmp, "The file is not of a BMP type!"},
    {BmpResult::Not24Bit, "The image is not of 24-bit format!"},
    {BmpResult::NotUncompressed, "The image is not of uncompressed format!"},
    {BmpResult::Incomplete, "The image data is incomplete!"},
    {BmpResult::NoReadMemory, file_message::kNoImageMemory},
    {BmpResult::TooLarge, "The image is too large for a BMP file!"},
    {BmpResult::NoWriteMemory, file_message::kNoBufferMemory},
    {BmpResult::CannotWrite, file_message::kCannotWrite},
};

// The programs show the texts as UTF-16. They are ASCII, so each byte is its own unit: the
// wide table is made from the one above when the program is built.
constexpr std::size_t kLongestText = 63;

struct WideText
{
    char16_t text[kLongestText + 1];
};

constexpr bool AllAsciiAndShort()
{
    for (const auto& entry : kMessages) {
        std::size_t length = 0;
        for (const char* c = entry.text; *c != '\0'; ++c, ++length) {
            if (static_cast<unsigned char>(*c) > 0x7F)
                return false;
        }
        if (length > kLongestText)
            return false;
    }
    return true;
}
static_assert(AllAsciiAndShort());

constexpr std::array<WideText, std::size(kMessages)> Widened()
{
    std::array<WideText, std::size(kMessages)> wide{};
    for (std::size_t i = 0; i < std::size(kMessages); ++i) {
        for (std::size_t k = 0; kMessages[i].text[k] != '\0'; ++k)
            wide[i].text[k] = static_cast<char16_t>(kMessages[i].text[k]);
    }
    return wide;
}

constexpr std::array<WideText, std::size(kMessages)> kWideMessages = Widened();

// Where the result's text stands in the tables; none for a result without one.
constexpr std::size_t kNone = std::size(kMessages);

std::size_t IndexOf(BmpResult result)
{
    for (std::size_t i = 0; i < std::size(kMessages); ++i) {
        if (kMessages[i].result == result)
            return i;
    }
    return kNone;
}

}  // namespace

const char16_t* BmpMessage(BmpResult result)
{
    const std::size_t i = IndexOf(result);
    return i == kNone ? nullptr : kWideMessages[i].text;
}

const char* BmpText(BmpResult result)
{
    const std::size_t i = IndexOf(result);
    return i == kNone ? nullptr : kMessages[i].text;
}

BmpResult CheckBmpFileHeader(std::span<const std::uint8_t> fileHeader)
{
    if (fileHeader.size() < bmp::kFileHeaderSize || bmp::Get(fileHeader.data(), bmp::bfType) != bmp::kMagic)
        return BmpResult::NotBmp;
    return BmpResult::Ok;
}

BmpResult ParseBmpHeaders(std::span<const std::uint8_t> headers, BmpInfo& info)
{
    if (CheckBmpFileHeader(headers) != BmpResult::Ok)
        return BmpResult::NotBmp;
    // Only the first 40 bytes of the info header count, whatever biSize says; a longer header's
    // rest lies before bfOffBits and is skipped with everything else there.
    if (headers.size() < bmp::kHeadersSize)
        return BmpResult::NotBmp;
    const std::uint8_t* h = headers.data();
    if (bmp::Get(h, bmp::biBitCount) != 24)
        return BmpResult::Not24Bit;
    if (bmp::Get(h, bmp::biCompression) != 0)
        return BmpResult::NotUncompressed;

    const auto width = static_cast<std::int32_t>(bmp::Get(h, bmp::biWidth));
    const auto heightField = static_cast<std::int32_t>(bmp::Get(h, bmp::biHeight));
    // A height of INT32_MIN has no absolute value in 32 bits: refused like any height below 1.
    if (width < 1 || heightField == 0 || heightField == std::numeric_limits<std::int32_t>::min())
        return BmpResult::NoPixels;
    BmpInfo parsed;
    parsed.width = width;
    parsed.height = heightField < 0 ? -heightField : heightField;
    parsed.topDown = heightField < 0;
    parsed.offBits = bmp::Get(h, bmp::bfOffBits);
    parsed.size = bmp::Get(h, bmp::biSizeImage);
    if (parsed.size == 0)
        parsed.size = bmp::Get(h, bmp::bfSize) - parsed.offBits;  // unsigned 32-bit, as the format has it
    if (parsed.size < 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(parsed.height))
        return BmpResult::Incomplete;
    parsed.rows = bmp::LayoutFromSize(parsed.size, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(parsed.height));
    info = parsed;
    return BmpResult::Ok;
}

BmpResult DecodeBmpPixels(const BmpInfo& info, std::span<const std::uint8_t> pixels, CRgbaImage& image)
{
    if (pixels.size() < info.Needed())
        return BmpResult::Incomplete;
    if (!image.Create(info.width, info.height))
        return BmpResult::NoPixelMemory;
    // Every byte of every pixel is written below, so clearing the fresh array first could not
    // change a single pixel; it is skipped to keep the load to one pass.
    const std::uint32_t alpha = static_cast<std::uint32_t>(image.m_nAlpha) << 24;
    const auto width = static_cast<std::size_t>(info.width);
    for (std::int32_t y = 0; y < info.height; ++y) {
        const std::uint64_t stored = info.topDown ? y : info.height - 1 - y;
        RowFromFile(image.m_pData + static_cast<std::size_t>(y) * width, pixels.data() + stored * info.rows.Pitch(),
                    info.width, alpha);
    }
    return BmpResult::Ok;
}

BmpResult DecodeBmp(std::span<const std::uint8_t> file, CRgbaImage& image)
{
    BmpInfo info;
    const BmpResult headers = ParseBmpHeaders(file.first(file.size() < bmp::kHeadersSize ? file.size() : bmp::kHeadersSize), info);
    if (headers != BmpResult::Ok)
        return headers;
    const std::uint64_t available = file.size() > info.offBits ? file.size() - info.offBits : 0;
    const std::uint64_t toRead = info.ToRead(available);
    if (toRead < info.Needed())
        return BmpResult::Incomplete;
    return DecodeBmpPixels(info, file.subspan(info.offBits, static_cast<std::size_t>(toRead)), image);
}

BmpResult EncodeBmp(const CRgbaImage& image, LargeArray<std::uint8_t>& file, std::size_t& size)
{
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1)
        return BmpResult::NoPixels;
    const auto width = static_cast<std::uint64_t>(image.m_nWidth);
    const auto height = static_cast<std::uint64_t>(image.m_nHeight);
    const std::uint64_t pixelBytes = bmp::WrittenStride(width) * height;
    // bfSize is a 32-bit field: a larger file could not describe itself.
    if (bmp::kHeadersSize + pixelBytes > std::numeric_limits<std::uint32_t>::max())
        return BmpResult::TooLarge;

    const std::size_t total = bmp::kHeadersSize + static_cast<std::size_t>(pixelBytes);
    LargeArray<std::uint8_t> buffer = AllocateLargeArray<std::uint8_t>(total);
    if (!buffer)
        return BmpResult::NoWriteMemory;
    std::uint8_t* headers = buffer.get();
    std::memset(headers, 0, bmp::kHeadersSize);
    bmp::Put(headers, bmp::bfType, bmp::kMagic);
    bmp::Put(headers, bmp::bfSize, static_cast<std::uint32_t>(total));
    bmp::Put(headers, bmp::bfOffBits, bmp::kHeadersSize);
    bmp::Put(headers, bmp::biSize, bmp::kInfoHeaderSize);
    bmp::Put(headers, bmp::biWidth, static_cast<std::uint32_t>(width));
    bmp::Put(headers, bmp::biHeight, static_cast<std::uint32_t>(height));
    bmp::Put(headers, bmp::biPlanes, 1);
    bmp::Put(headers, bmp::biBitCount, 24);
    bmp::Put(headers, bmp::biSizeImage, static_cast<std::uint32_t>(pixelBytes));
    bmp::Put(headers, bmp::biXPelsPerMeter, 3780);  // 96 dots per inch
    bmp::Put(headers, bmp::biYPelsPerMeter, 3780);

    const bmp::RowLayout rows = bmp::LayoutFromSize(pixelBytes, width, height);
    std::uint8_t* pixels = buffer.get() + bmp::kHeadersSize;
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t* dst = pixels + (height - 1 - y) * rows.Pitch();
        RowToFile(dst, image.m_pData + y * width, static_cast<std::int64_t>(width));
        std::memset(dst + rows.pixelBytes, 0, rows.padding);
    }
    file = std::move(buffer);
    size = total;
    return BmpResult::Ok;
}
