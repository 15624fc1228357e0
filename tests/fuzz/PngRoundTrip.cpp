#include "tests/fuzz/PngRoundTrip.h"

#include "tests/support/TestFiles.h"
#include "tools/impulse/PngCodec.h"

#include <cstdio>
#include <string>

bool PngRoundTripHolds(std::span<const std::uint8_t> file)
{
    CRgbaImage image;
    PngDecoded decoded;
    const PngResult result = DecodePng(file, image, decoded, kFuzzMaxPixels);
    if (result != PngResult::Ok) {
        if (PngMessage(result) == nullptr) {
            std::fprintf(stderr, "a refusal without a message\n");
            return false;
        }
        return true;
    }
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1) {
        std::fprintf(stderr, "decoded record breaks its invariant\n");
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(image.m_nWidth) * static_cast<std::size_t>(image.m_nHeight);
    if (!decoded.hasAlpha) {
        for (std::size_t i = 0; i < count; ++i) {
            if (image.m_pData[i] >> 24 != 255) {
                std::fprintf(stderr, "a picture without alpha decoded with a pixel not opaque\n");
                return false;
            }
        }
    }
    PngBytes encoded;
    std::size_t size = 0;
    std::string reason;
    if (EncodePng(image, decoded.hasAlpha, encoded, size, reason) != PngResult::Ok) {
        std::fprintf(stderr, "a decoded picture did not encode: %s\n", reason.c_str());
        return false;
    }
    CRgbaImage again;
    PngDecoded back;
    if (DecodePng({encoded.get(), size}, again, back) != PngResult::Ok || again.m_nWidth != image.m_nWidth ||
        again.m_nHeight != image.m_nHeight || back.hasAlpha != decoded.hasAlpha) {
        std::fprintf(stderr, "an encoded picture did not decode back at its size and alpha\n");
        return false;
    }
    if (!SamePixels(image, again)) {
        std::fprintf(stderr, "an encoded picture decoded back with other pixels\n");
        return false;
    }
    return true;
}
