#include "tools/impulse/PictureFit.h"

#include <cstring>

namespace {

struct Holds
{
    ImageFormat format;
    bool grey;    // without it, grey is written as RGB, which loses nothing
    bool colour;  // without it, a colour picture is refused
    bool alpha;
    bool sixteenBits;
    bool record;  // its writer takes 8-bit RGB(A) in the programs' record
    const char* name;
};

constexpr Holds kHolds[] = {
    {ImageFormat::Bmp, false, true, false, false, true, "BMP"},
    {ImageFormat::Png, true, true, true, true, true, "PNG"},
    {ImageFormat::Pgm, true, false, false, true, false, "PGM"},
    {ImageFormat::Ppm, false, true, false, true, false, "PPM"},
    {ImageFormat::Pnm, true, true, true, true, false, "PNM"},
    {ImageFormat::Pam, true, true, true, true, false, "PAM"},
    {ImageFormat::Jpeg, true, true, false, false, false, "JPEG"},
    {ImageFormat::Tiff, true, true, true, true, false, "TIFF"},
    {ImageFormat::Webp, false, true, true, false, false, "WebP"},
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

namespace {

// Between 8-bit layouts of the same colours with nothing to composite (the record and the
// samples that the codecs read and write, both ways), byte by byte rather than sample by
// sample: this sits between every JPEG, TIFF and WebP file and the programs' fast operations.
bool ConvertBytes(const Picture& from, const SampleView& to, int toColours, bool toAlpha)
{
    const SampleView view = from.View();
    if (view.depth != 8 || to.depth != 8 || from.ColourChannels() != toColours || (from.hasAlpha && !toAlpha) ||
        (toAlpha && !from.hasAlpha))
        return false;
    const auto inStep = static_cast<std::size_t>(view.channels);
    const auto outStep = static_cast<std::size_t>(to.channels);
    const auto colours = static_cast<std::size_t>(toColours);
    for (std::int32_t y = 0; y < view.height; ++y) {
        const std::uint8_t* in = view.data + static_cast<std::size_t>(y) * view.stride;
        std::uint8_t* out = to.data + static_cast<std::size_t>(y) * to.stride;
        if (inStep == outStep) {
            std::memcpy(out, in, view.RowBytes());
            continue;
        }
        const auto width = static_cast<std::size_t>(view.width);
        if (inStep == 3 && outStep == 4) {
            for (std::size_t x = 0; x < width; ++x) {
                out[4 * x] = in[3 * x];
                out[4 * x + 1] = in[3 * x + 1];
                out[4 * x + 2] = in[3 * x + 2];
                out[4 * x + 3] = 0xFF;
            }
        } else if (inStep == 4 && outStep == 3) {
            for (std::size_t x = 0; x < width; ++x) {
                out[3 * x] = in[4 * x];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x + 2];
            }
        } else {
            for (std::size_t x = 0; x < width; ++x, in += inStep, out += outStep) {
                for (std::size_t k = 0; k < colours; ++k)
                    out[k] = in[k];
                if (outStep > colours)  // an opaque fourth channel in the record
                    out[colours] = 0xFF;
            }
        }
    }
    return true;
}

}  // namespace

void ConvertPixels(const Picture& from, const SampleView& to, int toColours, bool toAlpha, const Conversions& conversions)
{
    if (ConvertBytes(from, to, toColours, toAlpha))
        return;
    const SampleView view = from.View();
    const int colours = from.ColourChannels();
    const std::uint32_t max = view.MaxSample();
    const bool narrower = view.depth == 16 && to.depth == 8;
    const bool composite = from.hasAlpha && !toAlpha;
    const std::uint32_t scale = view.depth == 16 ? 257 : 1;
    const auto& bg = conversions.background;
    const std::uint32_t greyBackground = (299 * bg[0] + 587 * bg[1] + 114 * bg[2] + 500) / 1000;
    const int alphaIn = view.channels - 1;  // where alpha is, when there is any
    for (std::int32_t y = 0; y < view.height; ++y) {
        for (std::int32_t x = 0; x < view.width; ++x) {
            const std::uint32_t a = from.hasAlpha ? view.Sample(x, y, alphaIn) : max;
            for (int k = 0; k < toColours; ++k) {
                std::uint32_t v = view.Sample(x, y, colours == 1 ? 0 : k);
                if (composite) {
                    const std::uint32_t b = (colours == 1 ? greyBackground : bg[static_cast<std::size_t>(k)]) * scale;
                    v = static_cast<std::uint32_t>((std::uint64_t{v} * a + std::uint64_t{b} * (max - a) + max / 2) / max);
                }
                to.SetSample(x, y, k, narrower ? (v * 255 + 32767) / 65535 : v);
            }
            if (to.channels > toColours)  // alpha: kept, or opaque in the record
                to.SetSample(x, y, toColours, !toAlpha ? to.MaxSample() : narrower ? (a * 255 + 32767) / 65535 : a);
        }
    }
}

std::string WhatWouldBeLost(int colours, int depth, bool hasAlpha, ImageFormat format, const Conversions& conversions)
{
    const Holds& holds = HoldsOf(format);
    if (colours == 3 && !holds.colour)
        return std::string("colour; ").append(holds.name).append(" holds grey only");
    if (depth == 16 && !holds.sixteenBits && !conversions.toDepth8)
        return std::string("16-bit samples; ").append(holds.name).append(" holds 8 bits, --depth 8 converts them");
    if (hasAlpha && !holds.alpha && !conversions.flatten)
        return std::string("alpha; ").append(holds.name).append(" holds none, --flatten composites the picture over --background");
    return {};
}

const Picture* FitPicture(const Picture& picture, ImageFormat format, const Conversions& conversions, Picture& converted,
                          std::string& refusal)
{
    const Holds& holds = HoldsOf(format);
    const int colours = picture.ColourChannels();
    const int depth = picture.Depth();
    refusal = WhatWouldBeLost(colours, depth, picture.hasAlpha, format, conversions);
    if (!refusal.empty())
        return nullptr;
    const int toDepth = conversions.toDepth8 ? 8 : depth;
    const bool toAlpha = picture.hasAlpha && !conversions.flatten;
    const int toColours = colours == 1 && !holds.grey ? 3 : colours;
    // 8-bit colour goes to the programs' record where the writer takes it, so that it is
    // written as any such picture is; elsewhere everything is samples.
    const bool toRecord = holds.record && toDepth == 8 && toColours == 3;
    if (toDepth == depth && toAlpha == picture.hasAlpha && toColours == colours && toRecord == picture.InRecord())
        return &picture;

    const SampleView& from = picture.View();
    const bool made = toRecord ? converted.image.Create(from.width, from.height)
                               : converted.samples.Create(from.width, from.height, toColours + (toAlpha ? 1 : 0), toDepth);
    if (!made) {
        refusal = "not enough memory to convert the picture";
        return nullptr;
    }
    converted.hasAlpha = toAlpha;
    ConvertPixels(picture, converted.View(), toColours, toAlpha, conversions);
    return &converted;
}
