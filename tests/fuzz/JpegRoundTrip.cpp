#include "tests/fuzz/JpegRoundTrip.h"

#include "tools/impulse/JpegCodec.h"

#include <cstdio>
#include <string>

namespace {

// A few bytes claiming a huge picture must cost no memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;
// The largest comment one COM marker holds; a Latin-1 comment read as UTF-8 may grow past it.
constexpr std::size_t kMostComment = 65533;

// The metadata a file written from `read` must give back: all of it, but comments no marker holds.
ImageMetadata Expected(const ImageMetadata& read)
{
    ImageMetadata expected = read;
    std::erase_if(expected.texts, [](const auto& text) { return text.second.size() > kMostComment; });
    return expected;
}

bool SameMetadata(const ImageMetadata& a, const ImageMetadata& b)
{
    return a.icc == b.icc && a.exif == b.exif && a.xmp == b.xmp && a.texts == b.texts && a.resolution.x == b.resolution.x &&
           a.resolution.y == b.resolution.y && a.resolution.unit == b.resolution.unit && a.orientation == b.orientation;
}

}  // namespace

bool JpegRoundTripHolds(std::span<const std::uint8_t> file)
{
    CSampleImage image;
    ImageMetadata metadata;
    metadata.xmp = "untouched";
    std::string reason;
    const JpegResult result = DecodeJpeg(file, image, metadata, reason, kMaxPixels);
    if (result != JpegResult::Ok) {
        if (JpegMessage(result) == nullptr || !image.Empty() || metadata.xmp != "untouched" || (result != JpegResult::NotJpeg && reason.empty())) {
            std::fprintf(stderr, "a refusal without a message or a reason, or with a picture or metadata left\n");
            return false;
        }
        return true;
    }
    const SampleView& view = image.View();
    JpegInfo info;
    std::string infoReason;
    if (!view.Valid() || (view.channels != 1 && view.channels != 3) || view.depth != 8 ||
        static_cast<std::uint64_t>(view.width) * static_cast<std::uint64_t>(view.height) > kMaxPixels ||
        ReadJpegInfo(file, info, infoReason) != JpegResult::Ok || info.width != static_cast<std::uint32_t>(view.width) ||
        info.height != static_cast<std::uint32_t>(view.height) || info.channels != view.channels) {
        std::fprintf(stderr, "a decoded picture breaks its invariant, or its header reads otherwise alone\n");
        return false;
    }
    MallocBytes encoded;
    std::size_t size = 0;
    if (EncodeJpeg(view, JpegOptions{}, metadata, encoded, size, reason) != JpegResult::Ok) {
        std::fprintf(stderr, "a decoded picture did not encode: %s\n", reason.c_str());
        return false;
    }
    CSampleImage again;
    ImageMetadata back;
    if (DecodeJpeg({encoded.get(), size}, again, back, reason) != JpegResult::Ok) {
        std::fprintf(stderr, "an encoded picture did not decode back: %s\n", reason.c_str());
        return false;
    }
    if (again.View().width != view.width || again.View().height != view.height || again.View().channels != view.channels) {
        std::fprintf(stderr, "an encoded picture decoded back at another size or layout\n");
        return false;
    }
    if (!SameMetadata(back, Expected(metadata))) {
        std::fprintf(stderr, "an encoded picture decoded back with other metadata\n");
        return false;
    }
    return true;
}
