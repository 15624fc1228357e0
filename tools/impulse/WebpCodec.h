#pragma once
// WebP on memory for the batch tool, through libwebp (with libwebpdemux for the container's
// chunks and libwebpmux to write them). Every failure is a returned result; nothing throws.
//
// Reading gives 8-bit RGB, or 8-bit RGBA when the file has alpha, lossless or lossy alike,
// decoded straight into the picture's memory; the ICC profile, EXIF and XMP chunks come with
// it. An animation is refused: only single pictures are read. The container is walked before
// any pixel memory is taken, so a header that promises a picture the file does not hold costs
// nothing; beyond the picture itself, libwebp's own memory grows with the picture's size,
// which `maxPixels` bounds.
//
// Writing takes 8-bit RGB or RGBA. Lossless by default, keeping the colour of transparent
// pixels; lossy at a quality when asked, alpha still exact. A picture whose alpha is opaque
// throughout is written, and so read back, as RGB.

#include "shared/image/SampleImage.h"
#include "shared/image/SampleView.h"
#include "tools/impulse/ImageMetadata.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class WebpResult {
    Ok,
    NotWebp,        // no RIFF/WEBP signature
    Damaged,        // the library refused the file; the reason says why
    Unsupported,    // a WebP the tool does not read (an animation); the reason says what
    TooLarge,       // more pixels than the caller allows
    NoPixelMemory,
    NoEncodeMemory,
    CannotEncode,   // a view the format cannot hold, or the library refused; the reason says why
};

// The text the tool shows for a result; null for Ok.
const char* WebpMessage(WebpResult result);

// True when the bytes begin with "RIFF", a size, and "WEBP".
bool HasWebpSignature(std::span<const std::uint8_t> bytes);

struct WebpInfo
{
    std::uint32_t width = 0;  // the canvas, for an animation
    std::uint32_t height = 0;
    bool hasAlpha = false;
    bool animated = false;
    bool lossless = false;    // the picture's bitstream is VP8L (false for an animation)
};

// What the headers say, without decoding: NotWebp, Damaged (with the reason) or Ok.
WebpResult ReadWebpInfo(std::span<const std::uint8_t> file, WebpInfo& info, std::string& reason);

// Fills `image` with the picture (3 channels, or 4 with alpha, 8 bits) and the icc, exif and
// xmp fields of `metadata` (an EXIF chunk that begins with "Exif\0\0" loses it). `maxPixels`
// (0: no limit) refuses a larger picture as TooLarge from the header. After a refusal `image`
// is empty, `metadata` as it was, and `reason` says why.
WebpResult DecodeWebp(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels = 0);

struct WebpOptions
{
    int quality = -1;  // below 0: lossless; 0 to 100: lossy at that quality
};

// The view (3 or 4 channels of 8 bits, any stride) as a WebP file, with the metadata's ICC
// profile, EXIF and XMP. Ok fills `file` (from malloc) and `size`; otherwise `reason` says why.
WebpResult EncodeWebp(const SampleView& view, const WebpOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason);
