#include "tests/fuzz/WebpRoundTrip.h"

#include "tools/impulse/WebpCodec.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A few bytes of lossless WebP can claim a picture of 16383 x 16383 of one colour: the limit
// keeps each input's decode and re-encode to a few megabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;

// The colours equal, and the alpha where either has it; a picture whose alpha is opaque
// throughout is written as RGB, and reads back so.
bool SameSamples(const SampleView& a, const SampleView& b)
{
    if (a.width != b.width || a.height != b.height || a.depth != b.depth)
        return false;
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (a.Sample(x, y, c) != b.Sample(x, y, c))
                    return false;
            }
            const std::uint32_t alphaA = a.channels == 4 ? a.Sample(x, y, 3) : 0xFF;
            const std::uint32_t alphaB = b.channels == 4 ? b.Sample(x, y, 3) : 0xFF;
            if (alphaA != alphaB)
                return false;
        }
    }
    return true;
}

// The EXIF the reader gives for a chunk of these bytes: without one leading "Exif\0\0".
std::vector<std::uint8_t> ReadBackExif(const std::vector<std::uint8_t>& exif)
{
    constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (exif.size() >= sizeof kExifHeader && std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) == 0)
        return {exif.begin() + sizeof kExifHeader, exif.end()};
    return exif;
}

}  // namespace

bool WebpRoundTripHolds(std::span<const std::uint8_t> file)
{
    CSampleImage image;
    ImageMetadata metadata;
    std::string reason;
    const WebpResult result = DecodeWebp(file, image, metadata, reason, kMaxPixels);
    if (result != WebpResult::Ok) {
        if (WebpMessage(result) == nullptr || reason.empty() || !image.Empty()) {
            std::fprintf(stderr, "a refusal without a message or a reason, or with a picture left\n");
            return false;
        }
        return true;
    }
    const SampleView& view = image.View();
    if (!view.Valid() || static_cast<std::uint64_t>(view.width) * static_cast<std::uint64_t>(view.height) > kMaxPixels ||
        view.depth != 8 || (view.channels != 3 && view.channels != 4)) {
        std::fprintf(stderr, "a decoded picture breaks its invariant\n");
        return false;
    }
    MallocBytes encoded;
    std::size_t size = 0;
    if (EncodeWebp(view, WebpOptions{}, metadata, encoded, size, reason) != WebpResult::Ok) {
        std::fprintf(stderr, "a decoded picture did not encode: %s\n", reason.c_str());
        return false;
    }
    CSampleImage again;
    ImageMetadata back;
    if (DecodeWebp({encoded.get(), size}, again, back, reason) != WebpResult::Ok) {
        std::fprintf(stderr, "an encoded picture did not decode back: %s\n", reason.c_str());
        return false;
    }
    if (!SameSamples(view, again.View())) {
        std::fprintf(stderr, "an encoded picture decoded back with other samples\n");
        return false;
    }
    if (back.icc != metadata.icc || back.xmp != metadata.xmp || back.exif != ReadBackExif(metadata.exif)) {
        std::fprintf(stderr, "an encoded picture decoded back with other metadata\n");
        return false;
    }
    return true;
}
