#include "tools/impulse/ImageFiles.h"

#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "shared/image/BmpCodec.h"
#include "shared/image/LargeBuffer.h"
#include "tools/impulse/PngCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kCannotOpen = "Cannot open a file!";
constexpr const char* kCannotRead = "Cannot read a file!";
constexpr const char* kCannotWrite = "Cannot write a file!";
constexpr const char* kNoMemory = "Cannot allocate memory for an image!";
constexpr const char* kUnknownContent = "The file is neither a BMP nor a PNG image!";
constexpr const char* kNoPixels = "no image with pixels in this file";

// CFile takes at most 4 GiB - 1 at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 30;

bool Fail(Failure& failure, const std::string& path, const char* message, Side side, std::string reason = {})
{
    failure = {path, message, side, std::move(reason)};
    return false;
}

std::string Utf8(const char16_t* text)
{
    return CString(text).ToUtf8();
}

}  // namespace

// Reads until the end: a regular file in one go at its size, a pipe in growing blocks.
bool ReadWholeFile(const std::string& path, FileBytes& bytes, Failure& failure)
{
    const bool standard = path == kStandardStream;
    const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Fail(failure, path, kCannotOpen, Side::Input, SystemReason(errno));
    struct Closer
    {
        int fd;
        bool own;
        ~Closer()
        {
            if (own)
                ::close(fd);
        }
    } closer{fd, !standard};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail(failure, path, kCannotOpen, Side::Input, SystemReason(errno));
    if (S_ISDIR(st.st_mode))
        return Fail(failure, path, kCannotOpen, Side::Input, SystemReason(EISDIR));

    // One byte more than a regular file's size, so that its end is seen without a second block.
    std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16;
    bytes.data = AllocateLargeArray<std::uint8_t>(capacity);
    bytes.size = 0;
    if (!bytes.data)
        return Fail(failure, path, kNoMemory, Side::Input);
    for (;;) {
        if (bytes.size == capacity) {
            const std::size_t larger = capacity * 2;
            LargeArray<std::uint8_t> grown = AllocateLargeArray<std::uint8_t>(larger);
            if (!grown)
                return Fail(failure, path, kNoMemory, Side::Input);
            std::memcpy(grown.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(grown);
            capacity = larger;
        }
        const ssize_t got = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail(failure, path, kCannotRead, Side::Input, SystemReason(errno));
        if (got == 0)
            return true;
        bytes.size += static_cast<std::size_t>(got);
    }
}

namespace {

bool Decode(const std::string& path, std::span<const std::uint8_t> file, Picture& picture, Failure& failure)
{
    if (HasPngSignature(file)) {
        PngDecoded decoded;
        const PngResult result = DecodePng(file, picture.image, decoded);
        picture.hasAlpha = decoded.hasAlpha;
        if (result == PngResult::Ok)
            return true;
        return Fail(failure, path, PngMessage(result), Side::Input, decoded.reason);
    }
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return Fail(failure, path, kUnknownContent, Side::Input);
    picture.hasAlpha = false;
    const BmpResult result = DecodeBmp(file, picture.image);
    switch (result) {
    case BmpResult::Ok:
        return true;
    // The two refusals that the file routine leaves silent get words of the tool's own.
    case BmpResult::NoPixels:
        return Fail(failure, path, kNoPixels, Side::Input);
    case BmpResult::NoPixelMemory:
        return Fail(failure, path, kNoMemory, Side::Input);
    default:
        return Fail(failure, path, Utf8(BmpMessage(result)).c_str(), Side::Input);
    }
}

bool WriteToStandardOutput(const std::uint8_t* data, std::size_t size, Failure& failure)
{
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, std::min(size, kWriteChunk));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return Fail(failure, kStandardStream, kCannotWrite, Side::Output, SystemReason(put < 0 ? errno : EIO));
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

std::string CFileReason(const CFile& file)
{
    return file.GetSystemError() != 0 ? SystemReason(file.GetSystemError()) : "";
}

bool WriteToFile(const std::uint8_t* data, std::size_t size, const std::string& path, Failure& failure)
{
    CFile file;
    if (!file.Open(CString::FromUtf8(path), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return Fail(failure, path, kCannotOpen, Side::Output, CFileReason(file));
    for (std::size_t at = 0; at < size && !file.HasError(); at += kWriteChunk)
        file.Write(data + at, static_cast<UINT>(std::min(size - at, kWriteChunk)));
    if (!file.Close())
        return Fail(failure, path, kCannotWrite, Side::Output, CFileReason(file));
    return true;
}

}  // namespace

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

std::string FormatFailure(const Failure& failure)
{
    static constexpr const char* kSides[] = {"", "input", "output"};
    static constexpr const char* kStreams[] = {"-", "standard input", "standard output"};
    const std::string shown = failure.path == kStandardStream ? kStreams[static_cast<int>(failure.side)] : failure.path;
    std::string line = "impulse: " + shown + ": " + failure.message;
    std::string detail = kSides[static_cast<int>(failure.side)];
    if (!failure.reason.empty())
        detail += (detail.empty() ? "" : ": ") + failure.reason;
    if (!detail.empty())
        line += " (" + detail + ")";
    return line + "\n";
}

ImageFormat FormatFromName(const std::string& path)
{
    static constexpr char kSuffix[] = ".png";
    constexpr std::size_t length = sizeof kSuffix - 1;
    if (path.size() < length)
        return ImageFormat::Bmp;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = path[path.size() - length + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kSuffix[i])
            return ImageFormat::Bmp;
    }
    return ImageFormat::Png;
}

bool ReadPicture(const std::string& path, Picture& picture, Failure& failure)
{
    FileBytes bytes;
    if (!ReadWholeFile(path, bytes, failure))
        return false;
    return Decode(path, std::span(bytes.data.get(), bytes.size), picture, failure);
}

bool WritePicture(const CRgbaImage& image, bool keepAlpha, ImageFormat format, const std::string& path, Failure& failure)
{
    LargeArray<std::uint8_t> bmp;
    PngBytes png;
    std::size_t size = 0;
    if (format == ImageFormat::Png) {
        std::string reason;
        const PngResult result = EncodePng(image, keepAlpha, png, size, reason);
        if (result != PngResult::Ok)
            return Fail(failure, path, PngMessage(result), Side::Output, reason);
    } else {
        const BmpResult result = EncodeBmp(image, bmp, size);
        if (result != BmpResult::Ok)
            return Fail(failure, path, BmpMessage(result) ? Utf8(BmpMessage(result)).c_str() : kNoPixels, Side::Output);
    }
    const std::uint8_t* data = format == ImageFormat::Png ? png.get() : bmp.get();
    if (path == kStandardStream)
        return WriteToStandardOutput(data, size, failure);
    return WriteToFile(data, size, path, failure);
}
