#include "tools/impulse/PictureFit.h"

namespace {

struct Holds
{
    ImageFormat format;
    bool grey;    // without it, grey is written as RGB, which loses nothing
    bool colour;  // without it, a colour picture is refused
    bool alpha;
    bool sixteenBits;
    const char* name;
};

constexpr Holds kHolds[] = {
    {ImageFormat::Bmp, false, true, false, false, "BMP"},
    {ImageFormat::Png, true, true, true, true, "PNG"},
    {ImageFormat::Pgm, true, false, false, true, "PGM"},
    {ImageFormat::Ppm, false, true, false, true, "PPM"},
    {ImageFormat::Pnm, true, true, true, true, "PNM"},
    {ImageFormat::Pam, true, true, true, true, "PAM"},
};

const Holds& HoldsOf(ImageFormat format)
{
    for (const Holds& holds : kHolds) {
        if (holds.format == format)
            return holds;
    }
    return kHolds[0];
}

}  // namespace

bool FitPicture(const Picture& picture, ImageFormat format, const Conversions& conversions, Picture& out, std::string& refusal)
{
    const Holds& holds = HoldsOf(format);
    const SampleView from = picture.View();
    const int colours = picture.ColourChannels();
    const int depth = picture.Depth();
    if (colours == 3 && !holds.colour) {
        refusal = std::string("colour; ").append(holds.name).append(" holds grey only");
        return false;
    }
    if (depth == 16 && !holds.sixteenBits && !conversions.toDepth8) {
        refusal = std::string("16-bit samples; ").append(holds.name).append(" holds 8 bits, --depth 8 converts them");
        return false;
    }
    if (picture.hasAlpha && !holds.alpha && !conversions.flatten) {
        refusal = std::string("alpha; ").append(holds.name).append(" holds none, --flatten composites the picture over --background");
        return false;
    }
    const int toDepth = conversions.toDepth8 ? 8 : depth;
    const bool toAlpha = picture.hasAlpha && !conversions.flatten;
    const int toColours = colours == 1 && !holds.grey ? 3 : colours;
    if (toDepth == depth && toAlpha == picture.hasAlpha && toColours == colours)
        return true;

    // 8-bit colour goes to the programs' record, so that it is written as any such picture is.
    SampleView to;
    if (toDepth == 8 && toColours == 3) {
        if (!out.image.Create(from.width, from.height)) {
            refusal = "not enough memory to convert the picture";
            return false;
        }
        to = ViewOf(out.image);
    } else {
        if (!out.samples.Create(from.width, from.height, toColours + (toAlpha ? 1 : 0), toDepth)) {
            refusal = "not enough memory to convert the picture";
            return false;
        }
        to = out.samples.View();
    }
    out.hasAlpha = toAlpha;

    const std::uint32_t max = from.MaxSample();
    const std::uint32_t scale = depth == 16 ? 257 : 1;
    const auto& bg = conversions.background;
    const std::uint32_t greyBackground = (299 * bg[0] + 587 * bg[1] + 114 * bg[2] + 500) / 1000;
    const int alphaIn = from.channels - 1;  // where alpha is, when there is any
    for (std::int32_t y = 0; y < from.height; ++y) {
        for (std::int32_t x = 0; x < from.width; ++x) {
            const std::uint32_t a = picture.hasAlpha ? from.Sample(x, y, alphaIn) : max;
            for (int k = 0; k < toColours; ++k) {
                std::uint32_t v = from.Sample(x, y, colours == 1 ? 0 : k);
                if (picture.hasAlpha && !toAlpha) {
                    const std::uint32_t b = (colours == 1 ? greyBackground : bg[static_cast<std::size_t>(k)]) * scale;
                    v = static_cast<std::uint32_t>((std::uint64_t{v} * a + std::uint64_t{b} * (max - a) + max / 2) / max);
                }
                if (toDepth != depth)
                    v = (v * 255 + 32767) / 65535;
                to.SetSample(x, y, k, v);
            }
            if (to.channels > toColours)  // alpha: kept, or opaque in the record
                to.SetSample(x, y, toColours, toAlpha ? (toDepth != depth ? (a * 255 + 32767) / 65535 : a) : to.MaxSample());
        }
    }
    return true;
}
