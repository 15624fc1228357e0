#pragma once
// JPEG on memory for the batch tool, through libjpeg-turbo's libjpeg interface. libjpeg reports
// failures by calling back; each call here has its own handler, which jumps back out of the
// library with the library's words for the fault, so the codec runs on many threads at once.
//
// Reading gives 8-bit grey (one component) or RGB (YCbCr or RGB files, baseline, progressive or
// arithmetic-coded). CMYK and YCCK, 12-bit samples and the processes libjpeg does not implement
// (lossless, hierarchical) are refused as Unsupported. A warning of corrupt data (a premature
// end, a bad code, bytes before a marker, a bad ICC chunk) refuses the file as Damaged: no
// damaged picture is passed on as whole. A file of more than 1000 scans is refused as Damaged
// too, so that a small file cannot cost unbounded time, and one of more than 4096 APP1, APP2 and
// COM markers, which would cost the decoder far more memory than the file's size.
//
// Writing gives a baseline JFIF file of grey or YCbCr without chroma subsampling (4:4:4), with
// optimised Huffman tables. Metadata that does not fit its markers is left out, and the caller
// decides whether that matters: EXIF and XMP each fit one APP1 marker (65527 and 65504 bytes),
// an ICC profile 255 APP2 chunks (16707345 bytes), a comment one COM marker (65533 bytes).

#include "shared/image/SampleImage.h"
#include "shared/image/SampleView.h"
#include "tools/impulse/ImageMetadata.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class JpegResult {
    Ok,
    NotJpeg,         // no JPEG signature
    Damaged,         // the library refused the file or warned of corrupt data; the reason says why
    Unsupported,     // a valid file of a kind the tool does not read (CMYK, 12-bit, lossless)
    TooLarge,        // more pixels than the caller allows, or than the decoder may use memory for
    NoPixelMemory,
    NoEncodeMemory,
    CannotEncode,    // a view JPEG cannot hold, or the library refused; the reason says why
};

// The text the tool shows for a result; null for Ok.
const char* JpegMessage(JpegResult result);

// True when the bytes begin with a start-of-image marker and the next marker's first byte.
bool HasJpegSignature(std::span<const std::uint8_t> bytes);

struct JpegInfo
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 1 grey, 3 colour
};

// The size and layout from the header (the markers up to the first scan): no pixel memory is
// taken. Damaged when the bytes end before the first scan.
JpegResult ReadJpegInfo(std::span<const std::uint8_t> file, JpegInfo& info, std::string& reason);

// Fills `image` with 8-bit grey or RGB samples and `metadata` with the JFIF density (a 1:1
// aspect ratio without a unit counts as none), the EXIF and XMP APP1 markers, the ICC profile of
// the APP2 chunks and each COM marker as a "Comment" text (taken as Latin-1 where it is not
// UTF-8); metadata markers after the first scan are passed over. `maxPixels` (0: none) refuses
// a larger picture as TooLarge from the header, before any pixel memory is taken. After a
// refusal the image is empty and the metadata as it was.
JpegResult DecodeJpeg(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels = 0);

struct JpegOptions
{
    int quality = 95;  // 1 to 100
};

// The view (1 or 3 channels of 8 bits, any stride, at most 65500 pixels a side) as a file, with
// the metadata that fits: the resolution as JFIF density (a resolution per metre in dots per
// inch; each value rounded into 1..65535), EXIF, the ICC profile, XMP, and every "Comment"
// text. Ok fills `file` and `size`; CannotEncode says why in `reason`.
JpegResult EncodeJpeg(const SampleView& view, const JpegOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason);
