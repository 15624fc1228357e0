#include "shared/image/RgbaImage.h"

#include "platform/core/AfxMessageBox.h"
#include "platform/core/CFile.h"
#include "shared/image/BmpCodec.h"
#include "shared/image/LargeBuffer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace {

// Tells the user of a refusal that has a text of its own; every result other than Ok is false.
bool Report(BmpResult result)
{
    if (const char16_t* message = BmpMessage(result))
        AfxMessageBox(message, MB_ICONERROR);
    return result == BmpResult::Ok;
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
        return Report(BmpResult::CannotOpen);

    std::uint8_t headers[bmp::kHeadersSize] = {};
    UINT got = file.Read(headers, bmp::kFileHeaderSize);
    if (file.HasError())
        return Report(BmpResult::CannotRead);
    if (CheckBmpFileHeader(std::span(headers, got)) != BmpResult::Ok)
        return Report(BmpResult::NotBmp);
    got += file.Read(headers + bmp::kFileHeaderSize, bmp::kInfoHeaderSize);
    if (file.HasError())
        return Report(BmpResult::CannotRead);
    BmpInfo info;
    const BmpResult result = ParseBmpHeaders(std::span(headers, got), info);
    if (result != BmpResult::Ok)
        return Report(result);

    // The buffer holds no more than the file has after the headers, so a size field that
    // claims far more than the file holds costs nothing.
    const LONGLONG length = file.GetLength();
    const std::uint64_t available = length > static_cast<LONGLONG>(info.offBits) ? static_cast<std::uint64_t>(length) - info.offBits : 0;
    const std::uint64_t toRead = info.ToRead(available);
    if (toRead < info.Needed())
        return Report(BmpResult::Incomplete);
    if (file.Seek(info.offBits, CFile::begin) != static_cast<LONGLONG>(info.offBits))
        return Report(BmpResult::CannotRead);
    const auto buffer = AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(toRead));
    if (!buffer)
        return Report(BmpResult::NoReadMemory);
    got = file.Read(buffer.get(), static_cast<UINT>(toRead));
    if (file.HasError())
        return Report(BmpResult::CannotRead);
    file.Close();
    return Report(DecodeBmpPixels(info, std::span(buffer.get(), got), *this));
}

bool CRgbaImage::SaveBmp(LPCTSTR path) const
{
    LargeArray<std::uint8_t> bytes;
    std::size_t size = 0;
    const BmpResult encoded = EncodeBmp(*this, bytes, size);
    if (encoded != BmpResult::Ok)
        return Report(encoded);

    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return Report(BmpResult::CannotOpen);
    file.Write(bytes.get(), static_cast<UINT>(size));
    if (!file.Close())
        return Report(BmpResult::CannotWrite);
    return true;
}

bool CopyImage(const CRgbaImage& from, CRgbaImage& to)
{
    if (&from == &to)
        return to.m_pData != nullptr;
    if (from.m_pData == nullptr || !to.Create(from.m_nWidth, from.m_nHeight))
        return false;
    std::memcpy(to.m_pData, from.m_pData, static_cast<std::size_t>(to.m_nWidth) * static_cast<std::size_t>(to.m_nHeight) * sizeof(*to.m_pData));
    return true;
}
