#include "tests/fuzz/PnmRoundTrip.h"

#include "tests/support/SampleFiles.h"
#include "tools/impulse/PnmCodec.h"

#include <cstdio>
#include <cstring>

namespace {

// A few bytes claiming a huge picture must cost no memory.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;

}  // namespace

bool PnmRoundTripHolds(std::span<const std::uint8_t> file)
{
    CSampleImage image;
    PnmDecoded decoded;
    const PnmResult result = DecodePnm(file, image, decoded, kMaxPixels);
    if (result != PnmResult::Ok) {
        if (PnmMessage(result) == nullptr || !image.Empty()) {
            std::fprintf(stderr, "a refusal without a message, or with a picture left\n");
            return false;
        }
        return true;
    }
    const SampleView& view = image.View();
    if (!view.Valid() || static_cast<std::uint64_t>(view.width) * static_cast<std::uint64_t>(view.height) > kMaxPixels ||
        view.depth != (decoded.maxval > 255 ? 16 : 8)) {
        std::fprintf(stderr, "a decoded picture breaks its invariant\n");
        return false;
    }
    for (const PnmForm form : {PnmForm::Natural, PnmForm::Pam}) {
        LargeArray<std::uint8_t> encoded;
        std::size_t size = 0;
        if (EncodePnm(view, form, encoded, size) != PnmResult::Ok) {
            std::fprintf(stderr, "a decoded picture did not encode\n");
            return false;
        }
        CSampleImage again;
        PnmDecoded back;
        if (DecodePnm({encoded.get(), size}, again, back) != PnmResult::Ok || back.maxval != view.MaxSample() || back.moreFollows) {
            std::fprintf(stderr, "an encoded picture did not decode back: %s\n", back.reason.c_str());
            return false;
        }
        if (!SameSamples(view, again.View())) {
            std::fprintf(stderr, "an encoded picture decoded back with other samples\n");
            return false;
        }
    }
    return true;
}
