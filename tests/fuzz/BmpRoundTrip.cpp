#include "tests/fuzz/BmpRoundTrip.h"

#include "platform/core/CString.h"
#include "shared/image/RgbaImage.h"

#include <cstdio>
#include <cstring>

bool BmpRoundTripHolds(const std::string& input, const std::string& scratch)
{
    CRgbaImage image;
    if (!image.LoadBmp(CString::FromUtf8(input)))
        return image.m_pData == nullptr && image.m_nWidth == 0 && image.m_nHeight == 0;
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1) {
        std::fprintf(stderr, "loaded record breaks its invariant\n");
        return false;
    }
    if (!image.SaveBmp(CString::FromUtf8(scratch))) {
        std::fprintf(stderr, "a loaded picture did not save\n");
        return false;
    }
    CRgbaImage again;
    if (!again.LoadBmp(CString::FromUtf8(scratch)) || again.m_nWidth != image.m_nWidth || again.m_nHeight != image.m_nHeight) {
        std::fprintf(stderr, "a saved picture did not load back at its size\n");
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(image.m_nWidth) * static_cast<std::size_t>(image.m_nHeight) * 4;
    if (std::memcmp(image.m_pData, again.m_pData, bytes) != 0) {
        std::fprintf(stderr, "a saved picture loaded back with other pixels\n");
        return false;
    }
    return true;
}
