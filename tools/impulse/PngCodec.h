#pragma once
// PNG on memory for the batch tool, through libspng. libspng rather than libpng: it reports
// every failure as a returned code with a text (libpng reports them by longjmp, which skips
// C++ destructors), decodes from and encodes to memory without callbacks, converts every
// colour type and depth to RGBA in one call, and decodes faster; Debian ships it (libspng-dev).
//
// Reading gives the raw samples: no gamma or colour-space conversion; depths below 8 are
// scaled to 0..255, 16-bit samples keep their high byte; tRNS becomes alpha. A critical chunk
// that is damaged or has a wrong CRC refuses the file; an ancillary chunk with a wrong CRC is
// dropped. Writing gives 8-bit RGB, or 8-bit RGBA when asked to keep alpha.

#include "shared/image/RgbaImage.h"
#include "shared/image/SampleImage.h"
#include "tools/impulse/ImageMetadata.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class PngResult {
    Ok,
    NotPng,        // no PNG signature
    Damaged,       // the library refused the file; the reason says why
    TooLarge,      // larger than the record can hold, or than the caller allows
    NoPixelMemory,
    NoEncodeMemory,
    CannotEncode,  // the library refused to encode; the reason says why
};

// The text the tool shows for a result; null for Ok.
const char* PngMessage(PngResult result);

// True when the bytes begin with the PNG signature.
bool HasPngSignature(std::span<const std::uint8_t> bytes);

struct PngDecoded
{
    bool hasAlpha = false;   // an alpha channel or a tRNS chunk
    std::string reason;      // the library's words when it refused the file
    ImageMetadata metadata;  // iCCP, eXIf, pHYs and the text chunks (XMP among them), read
};

// Fills `image` with the picture. `maxPixels` (0: no limit beyond the record's own) refuses a
// larger picture as TooLarge before any pixel memory is taken. After a refusal the record holds
// no picture of any use: the caller discards it.
PngResult DecodePng(std::span<const std::uint8_t> file, CRgbaImage& image, PngDecoded& decoded,
                    std::uint64_t maxPixels = 0);

// The picture as its file holds it: grey, grey and alpha, RGB or RGBA, at 8 or 16 bits (16-bit
// samples in the machine's order); palettes become RGB, depths below 8 grey of 8 bits (scaled to
// 0..255), tRNS an alpha channel. No gamma or colour conversion. Refusals as DecodePng.
PngResult DecodePngSamples(std::span<const std::uint8_t> file, CSampleImage& image, PngDecoded& decoded,
                           std::uint64_t maxPixels = 0);

using PngBytes = MallocBytes;

// The record as a PNG file; `withAlpha` keeps alpha (RGBA), otherwise RGB. Ok fills `file` and
// `size`; otherwise `reason` may hold the library's words.
PngResult EncodePng(const CRgbaImage& image, bool withAlpha, PngBytes& file, std::size_t& size, std::string& reason);

// A picture of any layout as a PNG file of that layout: grey, grey and alpha, RGB or RGBA, at
// its depth.
PngResult EncodePngSamples(const SampleView& image, PngBytes& file, std::size_t& size, std::string& reason);

// The chunks of a file that describe its picture and stay true of a filtered or corrupted copy,
// as they stand (length, type, data, CRC), in the file's order: gAMA, cHRM, sRGB, iCCP, pHYs,
// tEXt, zTXt, iTXt, tIME and eXIf. A chunk whose CRC is wrong is left out, as the reader drops it.
std::vector<std::uint8_t> KeptPngChunks(std::span<const std::uint8_t> file);

// Puts such chunks into an encoded file right after its header chunk, where every one of them
// may stand. False when the memory for the longer file cannot be had (the file is as it was).
bool AddPngChunks(PngBytes& file, std::size_t& size, std::span<const std::uint8_t> chunks);

// The chunks that carry metadata into a PNG file: its own chunks where it came from one
// (metadata.pngChunks), else iCCP, eXIf, pHYs, an iTXt of the XMP packet and a text chunk for
// each text (tEXt where it is Latin-1 plain ASCII, iTXt otherwise), built from the fields.
std::vector<std::uint8_t> PngChunksFor(const ImageMetadata& metadata);

// What the header chunk says, read from a file's first bytes (signature and IHDR: 33 bytes).
struct PngHeader
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colourType = 0;
    bool interlaced = false;
};

// True when the bytes begin with the signature and a header chunk whose fields are valid.
bool ReadPngHeader(std::span<const std::uint8_t> head, PngHeader& header);

// The most bytes a file of this header can need: its rows stored without compression (with
// their filter bytes and every interlace pass's), the chunks around them, and the ancillary
// chunks the decoder keeps or passes over within its limits.
std::uint64_t PngFileBound(const PngHeader& header);
