#pragma once
// The tool's reading and writing of pictures: whole files (or standard input) into memory,
// decoded by their content; encoded by the chosen format and saved through CFile (which never
// leaves a half-written file) or sent to standard output. Each failure says which file, which
// side, the routine's message and, where there is one, the system's reason.

#include "shared/image/LargeBuffer.h"
#include "shared/image/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

// "-" names standard input or standard output.
constexpr const char* kStandardStream = "-";

enum class Side { None, Input, Output };

struct Failure
{
    std::string path;     // as the user gave it; "-" for a standard stream
    std::string message;  // the routine's own words
    Side side = Side::None;
    std::string reason;   // the system's (or the PNG library's) words, when there are any
};

// "impulse: PATH: MESSAGE (SIDE: REASON)", one line with its newline.
std::string FormatFailure(const Failure& failure);

enum class ImageFormat { Bmp, Png };

// PNG when the name ends in ".png" in any case; otherwise BMP.
ImageFormat FormatFromName(const std::string& path);

// A picture with what the tool must keep beside it: whether its file had alpha.
struct Picture
{
    CRgbaImage image;
    bool hasAlpha = false;
};

// A whole file, or all of standard input, in memory.
struct FileBytes
{
    LargeArray<std::uint8_t> data;
    std::size_t size = 0;
};
bool ReadWholeFile(const std::string& path, FileBytes& bytes, Failure& failure);

bool ReadPicture(const std::string& path, Picture& picture, Failure& failure);
// PNG keeps alpha when asked (the input had it); BMP has none.
bool WritePicture(const CRgbaImage& image, bool keepAlpha, ImageFormat format, const std::string& path, Failure& failure);

// The system's text for an errno value.
std::string SystemReason(int error);
