#pragma once
// The BMP reader and writer on memory: every outcome is a named result, and nothing here
// touches a file or tells the user anything. `CRgbaImage::LoadBmp` and `SaveBmp` wrap it with
// their file access and messages; the batch tool and the fuzzer use it directly.

#include "shared/image/BmpLayout.h"
#include "shared/image/LargeBuffer.h"
#include "shared/image/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

enum class BmpResult {
    Ok,
    CannotOpen,       // the file could not be opened (or created, when saving)
    CannotRead,       // the system failed a read or a seek
    NotBmp,           // no "BM", or the file ends inside its 54 header bytes
    Not24Bit,
    NotUncompressed,
    NoPixels,         // width or height below 1: refused without a message
    Incomplete,       // the pixel data is smaller than the rows need, or ends early
    NoReadMemory,     // the buffer for the file's pixel data
    NoPixelMemory,    // the record's own array: refused without a message, record left empty
    TooLarge,         // a picture whose file could not state its own size in 32 bits
    NoWriteMemory,    // the buffer for the file being written
    CannotWrite,      // the system failed a write or the commit of the new file
};

// The words of the failures every format shares, as the file routines show them; the batch
// tool says the same for each format it reads and writes.
namespace file_message {
inline constexpr char kCannotOpen[] = "Cannot open a file!";
inline constexpr char kCannotRead[] = "Cannot read a file!";
inline constexpr char kCannotWrite[] = "Cannot write a file!";
inline constexpr char kNoImageMemory[] = "Cannot allocate memory for an image!";
inline constexpr char kNoBufferMemory[] = "Cannot allocate memory for image buffer!";
}  // namespace file_message

// The text that the file routines show for a result; null for success and for the refusals
// that show none. BmpText is the same text in UTF-8.
const char16_t* BmpMessage(BmpResult result);
const char* BmpText(BmpResult result);

// What the two headers say about the pixel data.
struct BmpInfo
{
    std::int32_t width = 0;
    std::int32_t height = 0;       // absolute value of biHeight
    bool topDown = false;          // biHeight negative: the top row is stored first
    std::uint32_t offBits = 0;     // where the pixel data starts
    std::uint32_t size = 0;        // S: biSizeImage, or bfSize - bfOffBits when that is 0
    bmp::RowLayout rows{};

    // Bytes from the start of the pixel data to the end of the last stored row's pixels.
    std::uint64_t Needed() const { return rows.End(static_cast<std::uint64_t>(height)); }
    // Of `available` bytes after offBits, the ones worth reading: at most S.
    std::uint64_t ToRead(std::uint64_t available) const { return available < size ? available : size; }
};

// The 14-byte file header alone: Ok or NotBmp.
BmpResult CheckBmpFileHeader(std::span<const std::uint8_t> fileHeader);

// Checks the first bytes of a file (all 54 header bytes when it has them) in the order the
// reader tests them. Ok fills `info`.
BmpResult ParseBmpHeaders(std::span<const std::uint8_t> headers, BmpInfo& info);

// Fills the record from the pixel data (the bytes from offBits on). Only NoPixelMemory, after
// which the record is empty, changes a record that held a picture; on Incomplete it is as it was.
BmpResult DecodeBmpPixels(const BmpInfo& info, std::span<const std::uint8_t> pixels, CRgbaImage& image);

// A whole file in memory: headers, then pixels, as above.
BmpResult DecodeBmp(std::span<const std::uint8_t> file, CRgbaImage& image);

// The file as the writer stores it: 54 header bytes, bottom row first, rows padded to a
// multiple of 4 with zero bytes. Ok fills `file` and `size`; the record is never changed.
BmpResult EncodeBmp(const CRgbaImage& image, LargeArray<std::uint8_t>& file, std::size_t& size);
