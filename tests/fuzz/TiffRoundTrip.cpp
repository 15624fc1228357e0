#include "tests/fuzz/TiffRoundTrip.h"

#include "tests/support/SampleFiles.h"
#include "tools/impulse/TiffCodec.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A few bytes claiming a huge picture must cost no memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;

// What the writer keeps of what the reader found. The resolution goes through TIFF's rationals
// and may come back a little apart, so it is left out.
bool SameMetadata(const ImageMetadata& a, const ImageMetadata& b)
{
    return a.icc == b.icc && a.xmp == b.xmp && a.orientation == b.orientation && a.texts == b.texts && b.exif.empty();
}

bool Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

}  // namespace

bool TiffRoundTripHolds(std::span<const std::uint8_t> file)
{
    TiffInfo info;
    std::string infoReason;
    const TiffResult infoResult = ReadTiffInfo(file, info, infoReason);
    if (infoResult != TiffResult::Ok && TiffMessage(infoResult) == nullptr)
        return Fail("a header refusal without a message");

    CSampleImage image;
    ImageMetadata metadata;
    std::string reason;
    const TiffResult result = DecodeTiff(file, image, metadata, reason, kMaxPixels);
    if (result != TiffResult::Ok) {
        if (TiffMessage(result) == nullptr || !image.Empty() || !metadata.Empty())
            return Fail("a refusal without a message, or with a picture left");
        const bool speaks = result == TiffResult::NotTiff || result == TiffResult::NoPixelMemory || !reason.empty();
        return speaks || Fail("a refusal without a reason");
    }
    const SampleView& view = image.View();
    if (!view.Valid() || static_cast<std::uint64_t>(view.width) * static_cast<std::uint64_t>(view.height) > kMaxPixels)
        return Fail("a decoded picture breaks its invariant");
    // The header reading refuses only bytes whose chain of directories it cannot follow to the end.
    if (infoResult == TiffResult::Ok) {
        if (info.width != static_cast<std::uint32_t>(view.width) || info.height != static_cast<std::uint32_t>(view.height) ||
            info.channels != view.channels || info.depth != view.depth || info.pages != 1)
            return Fail("the header reading disagrees with the decoded picture");
    } else if (infoResult != TiffResult::Damaged) {
        return Fail("the header reading refuses a picture that decodes");
    }

    // As the tool writes a TIFF input to a TIFF output: its lossless compression kept.
    MallocBytes encoded;
    std::size_t size = 0;
    if (EncodeTiff(view, TiffOptions{metadata.tiffCompression}, metadata, encoded, size, reason) != TiffResult::Ok) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return Fail("a decoded picture did not encode");
    }
    CSampleImage again;
    ImageMetadata back;
    if (DecodeTiff({encoded.get(), size}, again, back, reason) != TiffResult::Ok) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return Fail("an encoded picture did not decode back");
    }
    if (!SameSamples(view, again.View()))
        return Fail("an encoded picture decoded back with other samples");
    if (!SameMetadata(metadata, back))
        return Fail("an encoded picture decoded back with other metadata");
    const int kept = metadata.tiffCompression == 0 || metadata.tiffCompression == 32946 ? 8 : metadata.tiffCompression;
    if (back.tiffCompression != kept)
        return Fail("an encoded picture lost its compression");
    return true;
}
