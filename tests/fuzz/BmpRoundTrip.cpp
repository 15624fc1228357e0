#include "tests/fuzz/BmpRoundTrip.h"

#include "shared/image/BmpCodec.h"
#include "tests/support/TestFiles.h"

#include <cstdio>

bool BmpRoundTripHolds(std::span<const std::uint8_t> file)
{
    CRgbaImage image;
    if (DecodeBmp(file, image) != BmpResult::Ok)
        return image.m_pData == nullptr && image.m_nWidth == 0 && image.m_nHeight == 0;
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1) {
        std::fprintf(stderr, "decoded record breaks its invariant\n");
        return false;
    }
    LargeArray<std::uint8_t> encoded;
    std::size_t size = 0;
    if (EncodeBmp(image, encoded, size) != BmpResult::Ok) {
        std::fprintf(stderr, "a decoded picture did not encode\n");
        return false;
    }
    CRgbaImage again;
    if (DecodeBmp(std::span(encoded.get(), size), again) != BmpResult::Ok || again.m_nWidth != image.m_nWidth ||
        again.m_nHeight != image.m_nHeight) {
        std::fprintf(stderr, "an encoded picture did not decode back at its size\n");
        return false;
    }
    if (!SamePixels(image, again)) {
        std::fprintf(stderr, "an encoded picture decoded back with other pixels\n");
        return false;
    }
    return true;
}
