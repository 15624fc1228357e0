#include "shared/image/RgbaImage.h"

#include "platform/core/AfxMessageBox.h"
#include "platform/core/CFile.h"
#include "shared/image/BmpLayout.h"
#include "shared/image/LargeBuffer.h"
#include "shared/image/PixelRows.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr auto kCannotOpen = u"Cannot open a file!";
constexpr auto kNotBmp = u"The file is not of a BMP type!";
constexpr auto kNot24Bit = u"The image is not of 24-bit format!";
constexpr auto kCompressed = u"The image is not of uncompressed format!";
constexpr auto kNoReadBuffer = u"Cannot allocate memory for an image!";
constexpr auto kIncomplete = u"The image data is incomplete!";
constexpr auto kCannotRead = u"Cannot read a file!";
constexpr auto kNoWriteBuffer = u"Cannot allocate memory for image buffer!";
constexpr auto kTooLarge = u"The image is too large for a BMP file!";
constexpr auto kCannotWrite = u"Cannot write a file!";

bool Refuse(LPCTSTR message)
{
    AfxMessageBox(message, MB_ICONERROR);
    return false;
}

LargeArray<std::uint8_t> AllocateBytes(std::uint64_t count)
{
    if (count > std::numeric_limits<std::size_t>::max())
        return nullptr;
    return AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(count));
}

}  // namespace

CRgbaImage::~CRgbaImage()
{
    FreeLarge(m_pData);
}

bool CRgbaImage::Create(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return false;
    m_nWidth = width;
    m_nHeight = height;
    FreeLarge(m_pData);
    m_pData = nullptr;
    const auto count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (count <= std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        m_pData = AllocateLargeArray<std::uint32_t>(static_cast<std::size_t>(count)).release();
    if (m_pData == nullptr) {
        m_nWidth = 0;
        m_nHeight = 0;
        return false;
    }
    return true;
}

void CRgbaImage::Clear()
{
    if (m_pData != nullptr)
        std::memset(m_pData, 0, static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight) * 4);
}

bool CRgbaImage::LoadBmp(LPCTSTR path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return Refuse(kCannotOpen);

    std::uint8_t headers[bmp::kHeadersSize] = {};
    UINT got = file.Read(headers, bmp::kFileHeaderSize);
    if (file.HasError())
        return Refuse(kCannotRead);
    if (got < bmp::kFileHeaderSize || bmp::Get(headers, bmp::bfType) != bmp::kMagic)
        return Refuse(kNotBmp);
    // Only the first 40 bytes of the info header are read, whatever biSize says; the seek to
    // the pixel data skips the rest of a longer header.
    got = file.Read(headers + bmp::kFileHeaderSize, bmp::kInfoHeaderSize);
    if (file.HasError())
        return Refuse(kCannotRead);
    if (got < bmp::kInfoHeaderSize)
        return Refuse(kNotBmp);
    if (bmp::Get(headers, bmp::biBitCount) != 24)
        return Refuse(kNot24Bit);
    if (bmp::Get(headers, bmp::biCompression) != 0)
        return Refuse(kCompressed);

    const auto width = static_cast<std::int32_t>(bmp::Get(headers, bmp::biWidth));
    const auto heightField = static_cast<std::int32_t>(bmp::Get(headers, bmp::biHeight));
    // A height of INT32_MIN has no absolute value in 32 bits: refused like any height below 1.
    if (width < 1 || heightField == 0 || heightField == std::numeric_limits<std::int32_t>::min())
        return false;
    const std::int32_t height = heightField < 0 ? -heightField : heightField;
    const bool topDown = heightField < 0;

    const std::uint32_t offBits = bmp::Get(headers, bmp::bfOffBits);
    std::uint32_t size = bmp::Get(headers, bmp::biSizeImage);
    if (size == 0)
        size = bmp::Get(headers, bmp::bfSize) - offBits;  // unsigned 32-bit, as the format has it
    if (size < 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))
        return Refuse(kIncomplete);
    const bmp::RowLayout rows = bmp::LayoutFromSize(size, width, height);
    const std::uint64_t needed = rows.End(height);

    // The buffer holds no more than the file has after the headers, so a size field that
    // claims far more than the file holds costs nothing.
    const LONGLONG length = file.GetLength();
    const std::uint64_t available = length > static_cast<LONGLONG>(offBits) ? static_cast<std::uint64_t>(length) - offBits : 0;
    const std::uint64_t toRead = available < size ? available : size;
    if (toRead < needed)
        return Refuse(kIncomplete);
    if (file.Seek(offBits, CFile::begin) != static_cast<LONGLONG>(offBits))
        return Refuse(kCannotRead);
    const auto buffer = AllocateBytes(toRead);
    if (!buffer)
        return Refuse(kNoReadBuffer);
    got = file.Read(buffer.get(), static_cast<UINT>(toRead));
    if (file.HasError())
        return Refuse(kCannotRead);
    if (got < needed)
        return Refuse(kIncomplete);
    file.Close();

    if (!Create(width, height))
        return false;
    // Every byte of every pixel is written below, so clearing the fresh array first could not
    // change a single pixel; it is skipped to keep the load to one pass.
    const std::uint32_t alpha = static_cast<std::uint32_t>(m_nAlpha) << 24;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t stored = topDown ? y : height - 1 - y;
        const std::uint8_t* src = buffer.get() + stored * rows.Pitch();
        RowFromFile(m_pData + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), src, width, alpha);
    }
    return true;
}

bool CRgbaImage::SaveBmp(LPCTSTR path) const
{
    if (m_pData == nullptr || m_nWidth < 1 || m_nHeight < 1)
        return false;
    const std::uint64_t width = static_cast<std::uint64_t>(m_nWidth);
    const std::uint64_t height = static_cast<std::uint64_t>(m_nHeight);
    const std::uint64_t stride = bmp::WrittenStride(width);
    const std::uint64_t size = stride * height;
    // bfSize is a 32-bit field: a larger file could not describe itself.
    if (bmp::kHeadersSize + size > std::numeric_limits<std::uint32_t>::max())
        return Refuse(kTooLarge);

    const auto buffer = AllocateBytes(bmp::kHeadersSize + size);
    if (!buffer)
        return Refuse(kNoWriteBuffer);
    std::uint8_t* headers = buffer.get();
    std::memset(headers, 0, bmp::kHeadersSize);
    bmp::Put(headers, bmp::bfType, bmp::kMagic);
    bmp::Put(headers, bmp::bfSize, static_cast<std::uint32_t>(bmp::kHeadersSize + size));
    bmp::Put(headers, bmp::bfOffBits, bmp::kHeadersSize);
    bmp::Put(headers, bmp::biSize, bmp::kInfoHeaderSize);
    bmp::Put(headers, bmp::biWidth, static_cast<std::uint32_t>(width));
    bmp::Put(headers, bmp::biHeight, static_cast<std::uint32_t>(height));
    bmp::Put(headers, bmp::biPlanes, 1);
    bmp::Put(headers, bmp::biBitCount, 24);
    bmp::Put(headers, bmp::biSizeImage, static_cast<std::uint32_t>(size));
    bmp::Put(headers, bmp::biXPelsPerMeter, 3780);  // 96 dots per inch
    bmp::Put(headers, bmp::biYPelsPerMeter, 3780);

    const bmp::RowLayout rows = bmp::LayoutFromSize(size, width, height);
    std::uint8_t* pixels = buffer.get() + bmp::kHeadersSize;
    for (std::uint64_t y = 0; y < height; ++y) {
        std::uint8_t* dst = pixels + (height - 1 - y) * rows.Pitch();
        RowToFile(dst, m_pData + y * width, static_cast<std::int64_t>(width));
        std::memset(dst + rows.pixelBytes, 0, rows.padding);
    }

    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return Refuse(kCannotOpen);
    file.Write(buffer.get(), static_cast<UINT>(bmp::kHeadersSize + size));
    if (!file.Close())
        return Refuse(kCannotWrite);
    return true;
}
