#pragma once
// The tool's reading and writing of pictures. An input is opened without blocking and refused at
// once unless it is a regular file (or "-", standard input, any stream); its first bytes say
// its format, its header the picture's size, which is checked against the limits before any
// pixel memory is taken, and nothing past what that header promises is read. An output is saved
// through CFile (which never leaves a half-written file) or, where it names a stream (standard
// output, a descriptor, a FIFO or a device), written to that stream. Each failure says which
// file, which side, the routine's message and, where there is one, the reason.

#include "shared/image/RgbaImage.h"
#include "tools/impulse/ImageFormats.h"
#include "tools/impulse/MemoryBudget.h"

#include <cstdint>
#include <optional>
#include <string>

// "-" names standard input or standard output.
constexpr const char* kStandardStream = "-";

// The largest picture read unless --max-pixels says otherwise: 2^28 pixels, 1 GiB as RGBA.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 28;

enum class Side { None, Input, Output };

struct Failure
{
    std::string path;     // as the user gave it; "-" for a standard stream
    std::string message;  // the routine's own words
    Side side = Side::None;
    std::string reason;   // the system's (or the PNG library's) words, when there are any
};

// "impulse: PATH: MESSAGE (SIDE: REASON)", one line with its newline; the path as ShownName
// gives it.
std::string FormatFailure(const Failure& failure);

// A file name as one line of text: as it is, unless it holds control characters or bytes that
// are not UTF-8; then quoted as the shell's $'...' with those escaped, as ls shows such names.
std::string ShownName(const std::string& path);

// What reading may cost.
struct ReadLimits
{
    std::uint64_t maxPixels = kDefaultMaxPixels;  // 0: no limit
    std::optional<ImageFormat> output;            // a picture too large for it is refused from its header
    CMemoryBudget* memory = nullptr;              // shared by the files in flight; null: none
};

// A picture with what the tool must keep beside it: whether its file had alpha, and the memory
// its work may take.
struct Picture
{
    CRgbaImage image;
    bool hasAlpha = false;
    CMemoryLease memory;
};

bool ReadPicture(const std::string& path, Picture& picture, Failure& failure, const ReadLimits& limits = {});
// PNG keeps alpha when asked (the input had it); BMP has none.
bool WritePicture(const CRgbaImage& image, bool keepAlpha, ImageFormat format, const std::string& path, Failure& failure);

// The descriptor a name stands for as an output: "-", /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N; none for any other name.
std::optional<int> OutputDescriptor(const std::string& path);

// The system's text for an errno value.
std::string SystemReason(int error);
