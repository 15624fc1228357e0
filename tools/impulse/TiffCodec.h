#pragma once
// TIFF on memory for the batch tool, through libtiff (4.5 or later). Every call opens its own
// handle on the caller's bytes with its own error and warning handlers and a cap on libtiff's
// own allocations, so that many threads decode at once; nothing goes through libtiff's global
// handlers. Every failure is a returned result with a reason; nothing throws.
//
// Reading takes the first and only page of a file, in strips or tiles, planes contiguous or
// separate, compressed by any codec this build of libtiff has but old-style JPEG (none, LZW,
// Deflate, PackBits and JPEG among them). It gives the samples as stored, channel last:
// - grey (MinIsBlack, or MinIsWhite inverted so that 0 is black) of 8 or 16 bits; grey of 1 bit
//   becomes 8-bit grey, black 0 and white 255;
// - RGB of 8 or 16 bits; YCbCr only where JPEG holds it, which libjpeg turns into 8-bit RGB;
// - either with one alpha sample, associated or not, kept as stored;
// - a palette of 1, 2, 4, 8 or 16 bits becomes RGB of 8 bits when its colour map holds 8-bit values
//   (scaled by 257, as writers store them, or below 256, as some old writers do: libtiff's own
//   reading takes those as 8-bit too), else RGB of 16 bits, so that no colour is rounded.
// 16-bit samples come in the machine's order. Other depths, signed or floating-point samples,
// CMYK, Lab, and extra samples that are not one alpha are refused as Unsupported. A file of more
// than one page is refused as ManyPages.
//
// Writing gives one page of contiguous 8- or 16-bit samples in strips: grey (MinIsBlack) or RGB,
// alpha as an unassociated extra sample, Deflate, LZW (both with the horizontal predictor),
// PackBits or no compression.

#include "shared/image/SampleImage.h"
#include "shared/image/SampleView.h"
#include "tools/impulse/ImageMetadata.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class TiffResult {
    Ok,
    NotTiff,        // no TIFF or BigTIFF signature
    Damaged,        // libtiff refused the file, or a strip or tile did not decode; the reason says why
    Unsupported,    // a layout of samples the reader does not take; the reason names it
    ManyPages,      // more than one page (directory); the reason says how many
    TooLarge,       // wider or taller than an int32, or more pixels than the caller allows
    NoPixelMemory,
    NoEncodeMemory,
    CannotEncode,   // the view or the options are not ones the writer takes, or libtiff refused
};

// The text the tool shows for a result; null for Ok.
const char* TiffMessage(TiffResult result);

// True when the bytes begin with "II*\0" or "MM\0*", or BigTIFF's "II+\0" or "MM\0+".
bool HasTiffSignature(std::span<const std::uint8_t> bytes);

// What the first directory says, as DecodeTiff would give the picture: channels 1 to 4 and
// depth 8 or 16 of the decoded samples (a 1-bit file is 8-bit grey, a palette RGB).
struct TiffInfo
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    int depth = 0;
    int pages = 0;  // directories in the file's chain, counted up to 10000
};

// Reads the header and the first directory, and counts the pages; takes no pixel memory. Ok
// only for a file DecodeTiff would go on to decode: one page of a layout it reads. ManyPages
// for more pages (`info` filled); Damaged also when the chain of directories leaves the bytes
// given, which may be only the head of a file.
TiffResult ReadTiffInfo(std::span<const std::uint8_t> file, TiffInfo& info, std::string& reason);

// Fills `image` and `metadata` from the file. `maxPixels` (0: no limit beyond the picture's own)
// refuses a larger picture as TooLarge from the header, before any pixel memory is taken. After
// a refusal the picture is empty and `reason` says why.
//
// Metadata read: the ICC profile, XMP, the resolution, the orientation, ImageDescription as the
// text "Description", and a lossless compression (1, 5, 8, 32946, 32773) as tiffCompression.
// EXIF is not carried: in TIFF it is a directory of the file that points into it, not a block
// of bytes that could be moved as it is.
TiffResult DecodeTiff(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels = 0);

struct TiffOptions
{
    // TIFF's compression tag value: 0 for the default, Deflate (8); 1 none, 5 LZW, 8 or 32946
    // Deflate (written as 8), 32773 PackBits. Any other is refused as CannotEncode.
    int compression = 0;
};

// The view (1 to 4 channels, alpha last, 8 or 16 bits, any stride) as a TIFF file with the
// metadata it can hold: the ICC profile, XMP, the resolution (metres written as centimetres),
// the orientation when given, and the text "Description" as ImageDescription. Ok fills `file`
// (from malloc) and `size`; otherwise `reason` says why.
TiffResult EncodeTiff(const SampleView& view, const TiffOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason);
