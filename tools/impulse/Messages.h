#pragma once
// What the tool says, each text spelled once: the messages of a failure's line (PATH: MESSAGE
// (SIDE: REASON)), worded as the programs word theirs, and the tool's own lines. A codec keeps
// the messages of its own format in its table beside its named results; the ones every format
// shares are these.

#include "shared/image/BmpCodec.h"

#include <cstddef>

// The file routines' words, the same in the programs (BmpCodec.h).
using file_message::kCannotOpen;
using file_message::kCannotRead;
using file_message::kCannotWrite;
using file_message::kNoBufferMemory;
using file_message::kNoImageMemory;

inline constexpr char kImageTooLarge[] = "The image is too large!";
inline constexpr char kUnknownContent[] = "The file is not a BMP, PNG, PNM, JPEG, TIFF or WebP image!";
inline constexpr char kManyPnmPictures[] = "The PNM image holds more than one picture!";
inline constexpr char kCannotHoldPicture[] = "The format cannot hold the picture!";
inline constexpr char kUnwrittenFormat[] = "The name asks for a format impulse does not write!";
inline constexpr char kOverwritesItsInput[] = "The output would overwrite its input!";
inline constexpr char kOverwritesAnotherInput[] = "The output would overwrite another input!";
inline constexpr char kSharedOutput[] = "Another input would be written to the same file!";
inline constexpr char kCannotCreateFolder[] = "Cannot create the folder!";
inline constexpr char kCannotReadList[] = "Cannot read the list of files!";
inline constexpr char kListHoldsNul[] = "The list holds a NUL character!";
// A BMP refusal that the file routine leaves silent.
inline constexpr char kNoPixels[] = "no image with pixels in this file";
// The work's own memory, beside the picture's.
inline constexpr char kNoMemory[] = "not enough memory";
inline constexpr char kNoMemoryToFilter[] = "not enough memory to filter the image";
inline constexpr char kNoMemoryToCopy[] = "not enough memory for a copy of the image";
inline constexpr char kNoMemoryToMeasure[] = "not enough memory to measure the images";
inline constexpr char kNoMemoryForDifference[] = "not enough memory for the difference picture";

// Every line the tool writes starts so; a wrong usage's line ends with the hint.
inline constexpr char kLineStart[] = "impulse: ";
inline constexpr char kUsageHint[] = " (see impulse --help)";
// Wrong usage, and a list without entries: the same words for both.
inline constexpr char kNoInputFiles[] = "no input files";

// A codec's table of its named results and their messages: the message of `result`, null for a
// result that has none (success).
template <class Result>
struct ResultMessage
{
    Result result;
    const char* text;
};

template <class Result, std::size_t N>
constexpr const char* MessageOf(const ResultMessage<Result> (&table)[N], Result result)
{
    for (const auto& entry : table) {
        if (entry.result == result)
            return entry.text;
    }
    return nullptr;
}
