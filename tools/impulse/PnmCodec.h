#pragma once
// PNM on memory for the batch tool, our own code: PBM, PGM and PPM in their plain (P1, P2, P3)
// and raw (P4, P5, P6) forms, and PAM (P7). Every failure is a returned result; nothing throws.
//
// Reading gives grey, grey and alpha, RGB or RGBA samples: 8 bits for a maxval up to 255, 16
// bits above. Samples of maxval 255 or 65535 are kept as they are; any other maxval is scaled
// to the full range of its depth, rounded to nearest, and the file's own maxval is reported so
// that the caller knows the numbers are not the file's. PBM becomes 8-bit grey, black 0 and
// white 255. Only the first image of a file is read; the caller is told whether more follows.
//
// Writing gives PGM (P5) for grey, PPM (P6) for RGB and PAM (P7) for grey and alpha or RGBA,
// or PAM for every layout when asked; maxval 255 for 8-bit samples, 65535 for 16-bit.

#include "shared/image/LargeBuffer.h"
#include "shared/image/SampleImage.h"
#include "shared/image/SampleView.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class PnmResult {
    Ok,
    NotPnm,        // no P1 to P7 signature
    Damaged,       // the reason says what is wrong
    TooLarge,      // wider or taller than an int32, or more pixels than the caller allows
    NoPixelMemory,
    NoEncodeMemory,
    CannotEncode,  // the view is not a layout of samples the writer knows
};

// The text the tool shows for a result; null for Ok.
const char* PnmMessage(PnmResult result);

// True when the bytes begin with P1 to P7 followed by whitespace.
bool HasPnmSignature(std::span<const std::uint8_t> bytes);

struct PnmDecoded
{
    int form = 0;               // 1 to 7: the digit after the P
    std::uint32_t maxval = 0;   // the file's own (1 for PBM), before any scaling
    bool moreFollows = false;   // something other than whitespace and comments after the first image
    std::string reason;         // for Damaged and TooLarge: what is wrong
};

// Fills `image` with the file's first picture. `maxPixels` (0: none) refuses a larger picture
// as TooLarge from the header, before any memory is taken; so is a file whose data is shorter
// than its header promises. After a refusal the picture is empty.
PnmResult DecodePnm(std::span<const std::uint8_t> file, CSampleImage& image, PnmDecoded& decoded,
                    std::uint64_t maxPixels = 0);

// What a file's header says, read from its first bytes (the header must lie wholly in them).
struct PnmHeader
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int channels = 1;
    int depth = 8;                // of the samples read: 16 for a maxval above 255
    std::size_t dataStart = 0;    // where the samples begin
    std::uint64_t dataBytes = 0;  // the raw forms' sample bytes; 0 for the plain forms
};

// True when the bytes hold a whole P1 to P7 header with a width and a height of at least 1.
bool ReadPnmHeader(std::span<const std::uint8_t> head, PnmHeader& header);

// The most bytes a single picture of this header can take: the header, the samples (for the
// plain forms six characters a sample, as many as 65535 and a space take, and room for
// comments) and a few line ends after them. More is a second picture, or something else.
std::uint64_t PnmFileBound(const PnmHeader& header);

enum class PnmForm {
    Natural,  // PGM, PPM, or PAM where the layout has alpha
    Pam,      // PAM whatever the layout
};

// The view's samples (any stride) as a file. Ok fills `file` and `size`.
PnmResult EncodePnm(const SampleView& view, PnmForm form, LargeArray<std::uint8_t>& file, std::size_t& size);
