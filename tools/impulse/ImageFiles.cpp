#include "tools/impulse/ImageFiles.h"

#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "shared/image/BmpCodec.h"
#include "shared/image/LargeBuffer.h"
#include "tools/impulse/InputFile.h"
#include "tools/impulse/Messages.h"
#include "tools/impulse/PictureFit.h"
#include "tools/impulse/PngCodec.h"
#include "tools/impulse/JpegCodec.h"
#include "tools/impulse/PnmCodec.h"
#include "tools/impulse/TiffCodec.h"
#include "tools/impulse/WebpCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CFile takes at most 4 GiB - 1 at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 30;

// What a file's work may take at its peak, per pixel of 8-bit samples: the picture, a second
// picture's worth for the filter's working copy, the noise's shown copy or the encoded file,
// and the plain filter's planes. 16-bit samples take twice as much.
constexpr std::uint64_t kBytesPerPixel = 12;

bool Fail(Failure& failure, const std::string& path, const char* message, Side side, std::string reason = {})
{
    failure = {path, message, side, std::move(reason)};
    return false;
}

// A failure the system reported, with its errno value kept beside its words.
bool FailSystem(Failure& failure, const std::string& path, const char* message, Side side, int error, std::string reason = {})
{
    failure = {path, message, side, reason.empty() ? SystemReason(error) : std::move(reason), error};
    return false;
}

std::string Size(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::string Mebibytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

// The checks a picture's size must pass before any pixel memory is taken; on success the
// picture holds its share of the memory budget.
bool WithinLimits(const std::string& path, std::uint64_t width, std::uint64_t height, const ReadLimits& limits, Picture& picture,
                  Failure& failure, bool sixteenBits = false)
{
    const std::uint64_t pixels = width * height;
    if (limits.maxPixels != 0 && pixels > limits.maxPixels)
        return Fail(failure, path, kImageTooLarge, Side::Input, Size(width, height) + ", more than --max-pixels " + std::to_string(limits.maxPixels));
    // Far beyond any memory: the products below must not overflow.
    if (pixels > (std::uint64_t{1} << 48))
        return Fail(failure, path, kImageTooLarge, Side::Input, Size(width, height));
    // bfSize is a 32-bit field: a larger BMP file could not describe itself.
    if (limits.output == ImageFormat::Bmp &&
        bmp::kHeadersSize + bmp::WrittenStride(width) * height > std::numeric_limits<std::uint32_t>::max())
        return Fail(failure, path, BmpText(BmpResult::TooLarge), Side::Input, Size(width, height));
    if (limits.memory != nullptr) {
        const std::uint64_t need = pixels * kBytesPerPixel * (sixteenBits ? 2 : 1);
        if (!limits.memory->Take(need))
            return Fail(failure, path, kNoImageMemory, Side::Input,
                        Size(width, height) + " need about " + Mebibytes(need) + ", " + Mebibytes(limits.memory->Total()) + " available");
        picture.memory = CMemoryLease(limits.memory, need);
    }
    return true;
}

bool FailBmp(Failure& failure, const std::string& path, BmpResult result)
{
    switch (result) {
    // The two refusals that the file routine leaves silent get words of the tool's own.
    case BmpResult::NoPixels:
        return Fail(failure, path, kNoPixels, Side::Input);
    case BmpResult::NoPixelMemory:
        return Fail(failure, path, kNoImageMemory, Side::Input);
    default:
        return Fail(failure, path, BmpText(result), Side::Input);
    }
}

// The pixel data is read from offBits up to the end of the last row's pixels and no further:
// the same bytes, and the same refusals, as the whole file in memory would give.
bool ReadBmp(const std::string& path, CInputFile& input, std::span<const std::uint8_t> head, const ReadLimits& limits, Picture& picture,
             Failure& failure)
{
    BmpInfo info;
    const BmpResult headers = ParseBmpHeaders(head, info);
    if (headers != BmpResult::Ok)
        return FailBmp(failure, path, headers);
    if (!WithinLimits(path, static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(info.height), limits, picture, failure))
        return false;
    const std::uint64_t needed = info.Needed();
    const auto pixels = AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(needed));
    if (!pixels)
        return Fail(failure, path, kNoImageMemory, Side::Input);
    std::uint64_t have = 0;
    if (info.offBits < head.size()) {
        have = std::min<std::uint64_t>(head.size() - info.offBits, needed);
        std::memcpy(pixels.get(), head.data() + info.offBits, static_cast<std::size_t>(have));
    } else {
        std::uint64_t skipped = 0;
        if (const int error = input.Skip(info.offBits - head.size(), skipped))
            return FailSystem(failure, path, kCannotRead, Side::Input, error);
        if (skipped < info.offBits - head.size())
            return FailBmp(failure, path, BmpResult::Incomplete);
    }
    std::size_t got = 0;
    if (const int error = input.Read(pixels.get() + have, static_cast<std::size_t>(needed - have), got))
        return FailSystem(failure, path, kCannotRead, Side::Input, error);
    if (have + got < needed)
        return FailBmp(failure, path, BmpResult::Incomplete);
    const BmpResult result = DecodeBmpPixels(info, std::span(pixels.get(), static_cast<std::size_t>(needed)), picture.image);
    return result == BmpResult::Ok || FailBmp(failure, path, result);
}

constexpr const char* kSinglePictures = "only single pictures are read";

// What has been read of a file, in a block that grows as reading goes on.
struct ReadBytes
{
    LargeArray<std::uint8_t> data;
    std::size_t length = 0;
    std::size_t capacity = 0;

    std::span<const std::uint8_t> Span() const { return {data.get(), length}; }
};

// Reads on until `total` bytes are held or the input ends: a regular file in one block of its
// size, a stream in blocks that double. 0, or the errno value (ENOMEM: no block to be had).
int ReadOn(CInputFile& input, ReadBytes& bytes, std::uint64_t total)
{
    const std::optional<std::uint64_t> size = input.RegularSize();
    while (bytes.length < total) {
        if (bytes.length == bytes.capacity) {
            const std::uint64_t wanted = size ? std::max<std::uint64_t>(*size, bytes.length + 1)
                                              : std::max<std::uint64_t>(std::uint64_t{bytes.capacity} * 2, std::uint64_t{1} << 16);
            const auto larger = static_cast<std::size_t>(std::min(wanted, total));
            LargeArray<std::uint8_t> grown = AllocateLargeArray<std::uint8_t>(larger);
            if (!grown)
                return ENOMEM;
            if (bytes.length != 0)
                std::memcpy(grown.get(), bytes.data.get(), bytes.length);
            bytes.data = std::move(grown);
            bytes.capacity = larger;
        }
        std::size_t got = 0;
        if (const int error = input.Read(bytes.data.get() + bytes.length, bytes.capacity - bytes.length, got))
            return error;
        bytes.length += got;
        if (got == 0 || (size && bytes.length >= *size))
            break;
    }
    return 0;
}

// The head's bytes first, then the file's up to `total`.
int ReadFromHead(CInputFile& input, std::span<const std::uint8_t> head, ReadBytes& bytes, std::uint64_t total)
{
    bytes.data = AllocateLargeArray<std::uint8_t>(head.size());
    if (!bytes.data && !head.empty())
        return ENOMEM;
    if (!head.empty())
        std::memcpy(bytes.data.get(), head.data(), head.size());
    bytes.length = bytes.capacity = head.size();
    return ReadOn(input, bytes, total);
}

bool FailRead(Failure& failure, const std::string& path, int error)
{
    return error == ENOMEM ? Fail(failure, path, kNoImageMemory, Side::Input) : FailSystem(failure, path, kCannotRead, Side::Input, error);
}

// 8-bit colour into the programs' record (`record`); grey and 16 bits as the file holds them.
bool DecodeRead(const std::string& path, std::span<const std::uint8_t> file, bool record, Picture& picture, Failure& failure)
{
    PngDecoded decoded;
    const PngResult result = record ? DecodePng(file, picture.image, decoded) : DecodePngSamples(file, picture.samples, decoded);
    picture.metadata = std::move(decoded.metadata);
    picture.metadata.pngChunks = KeptPngChunks(file);
    picture.hasAlpha = decoded.hasAlpha;
    return result == PngResult::Ok || Fail(failure, path, PngMessage(result), Side::Input, decoded.reason);
}

// The file is read no further than a picture of the size its header gives can fill, so a
// small picture's header in front of gigabytes costs nothing; a header that cannot be read is
// left to the decoder, which names the fault from the bytes read so far.
bool ReadPng(const std::string& path, CInputFile& input, std::span<const std::uint8_t> head, const ReadLimits& limits, Picture& picture,
             Failure& failure)
{
    PngHeader header;
    if (!ReadPngHeader(head, header))
        return DecodeRead(path, head, false, picture, failure);
    if (!WithinLimits(path, header.width, header.height, limits, picture, failure, header.bitDepth == 16))
        return false;
    const std::uint64_t bound = PngFileBound(header);
    const auto tooMuch = [&](const std::string& what) {
        return Fail(failure, path, PngMessage(PngResult::Damaged), Side::Input,
                    what + " than a file of " + Size(header.width, header.height) + " can hold");
    };
    const std::optional<std::uint64_t> size = input.RegularSize();
    if (size && *size > bound)
        return tooMuch(std::to_string(*size) + " bytes, more");
    ReadBytes bytes;
    if (const int error = ReadFromHead(input, head, bytes, bound + 1))
        return FailRead(failure, path, error);
    if (bytes.length > bound)
        return tooMuch("more data");
    const bool record = header.colourType != 0 && header.colourType != 4 && header.bitDepth <= 8;
    return DecodeRead(path, bytes.Span(), record, picture, failure);
}

// The first bytes of a PNM file, enough for any header a real file has; a longer one (comments
// without end) is taken as damage.
constexpr std::size_t kPnmHeadLimit = std::size_t{1} << 16;

// The header from the first bytes; the samples no further than it promises, and a little after
// them, to tell a second picture that is refused from line ends that are not (PnmFileBound).
bool ReadPnm(const std::string& path, CInputFile& input, std::span<const std::uint8_t> head, const ReadLimits& limits, Picture& picture,
             Failure& failure)
{
    ReadBytes bytes;
    PnmHeader header;
    for (std::size_t want = head.size(); !ReadPnmHeader(bytes.Span(), header) && want < kPnmHeadLimit;) {
        const std::size_t had = bytes.length;
        want = std::min(kPnmHeadLimit, want * 2 + 64);
        if (const int error = had == 0 ? ReadFromHead(input, head, bytes, want) : ReadOn(input, bytes, want))
            return FailRead(failure, path, error);
        if (had != 0 && bytes.length == had)
            break;
    }
    // A header that cannot be read is left to the decoder, which names the fault.
    if (ReadPnmHeader(bytes.Span(), header)) {
        if (!WithinLimits(path, header.width, header.height, limits, picture, failure, header.depth == 16))
            return false;
        const std::uint64_t bound = PnmFileBound(header);
        const std::optional<std::uint64_t> size = input.RegularSize();
        if (size && *size > bound)
            return Fail(failure, path, kManyPnmPictures, Side::Input, kSinglePictures);
        if (const int error = ReadOn(input, bytes, bound + 1))
            return FailRead(failure, path, error);
        if (bytes.length > bound)
            return Fail(failure, path, kManyPnmPictures, Side::Input, kSinglePictures);
    }
    PnmDecoded decoded;
    const PnmResult result = DecodePnm(bytes.Span(), picture.samples, decoded, limits.maxPixels);
    if (result != PnmResult::Ok)
        return Fail(failure, path, PnmMessage(result), Side::Input, decoded.reason);
    if (decoded.moreFollows)
        return Fail(failure, path, kManyPnmPictures, Side::Input, kSinglePictures);
    picture.hasAlpha = picture.samples.View().HasAlpha();
    return true;
}

// What the formats read through their libraries have in common: their files are read whole
// (the libraries want them so), but no further than a picture of the header's size can fill.
struct LibraryInfo
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int channels = 0;
    int depth = 8;
};

// Enough for any header that comes before the picture in a real file; a TIFF's directory may
// stand at its end, and then the whole file is read, up to the bound of --max-pixels.
constexpr std::size_t kLibraryHead = std::size_t{1} << 20;
// Room beyond the samples themselves for what a file may carry besides: profiles, EXIF, XMP,
// comments, and the worst a codec's own structure may add.
constexpr std::uint64_t kMetadataRoom = std::uint64_t{64} << 20;

std::uint64_t LibraryFileBound(std::uint64_t pixels, int channels, int depth)
{
    // Twice the raw samples: no JPEG, TIFF or WebP of real pictures comes near it, while a
    // header in front of gigabytes is refused without reading them.
    return pixels * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(depth / 8) * 2 + kMetadataRoom;
}

struct LibraryCodec
{
    const char* damaged;  // the message for a file larger than its header allows
    // The header's size and layout; false when the bytes do not yet hold it.
    bool (*info)(std::span<const std::uint8_t> file, LibraryInfo& info);
    // The picture and its metadata; null on success, else the message, with the reason.
    const char* (*decode)(std::span<const std::uint8_t> file, Picture& picture, std::string& reason, std::uint64_t maxPixels);
};

bool ReadLibraryFile(const std::string& path, CInputFile& input, std::span<const std::uint8_t> head, const ReadLimits& limits,
                     const LibraryCodec& codec, Picture& picture, Failure& failure)
{
    ReadBytes bytes;
    if (const int error = ReadFromHead(input, head, bytes, kLibraryHead))
        return FailRead(failure, path, error);
    LibraryInfo info;
    bool known = codec.info(bytes.Span(), info);
    const std::optional<std::uint64_t> size = input.RegularSize();
    if (!known && bytes.length == kLibraryHead) {
        // The header is further in: read on as far as the largest picture allowed can need.
        const std::uint64_t most =
            limits.maxPixels == 0 ? std::numeric_limits<std::uint64_t>::max() : LibraryFileBound(limits.maxPixels, 4, 16);
        if (size && *size > most)
            return Fail(failure, path, kImageTooLarge, Side::Input, std::to_string(*size) + " bytes, more than --max-pixels allows");
        if (const int error = ReadOn(input, bytes, most == std::numeric_limits<std::uint64_t>::max() ? most : most + 1))
            return FailRead(failure, path, error);
        if (bytes.length > most)
            return Fail(failure, path, kImageTooLarge, Side::Input, "more data than --max-pixels allows");
        known = codec.info(bytes.Span(), info);
    }
    if (known) {
        if (!WithinLimits(path, info.width, info.height, limits, picture, failure, info.depth == 16))
            return false;
        const std::uint64_t bound = LibraryFileBound(info.width * info.height, info.channels, info.depth);
        const auto tooMuch = [&](const std::string& what) {
            return Fail(failure, path, codec.damaged, Side::Input, what + " than a file of " + Size(info.width, info.height) + " can hold");
        };
        if (size && *size > bound)
            return tooMuch(std::to_string(*size) + " bytes, more");
        if (const int error = ReadOn(input, bytes, bound + 1))
            return FailRead(failure, path, error);
        if (bytes.length > bound)
            return tooMuch("more data");
    }
    // A header that cannot be read is left to the decoder, which names the fault.
    std::string reason;
    if (const char* message = codec.decode(bytes.Span(), picture, reason, limits.maxPixels))
        return Fail(failure, path, message, Side::Input, reason);
    picture.hasAlpha = picture.samples.View().HasAlpha();
    return true;
}

// What each library's header says, in the common form.
LibraryInfo InfoOf(const JpegInfo& info) { return {info.width, info.height, info.channels, 8}; }
LibraryInfo InfoOf(const TiffInfo& info) { return {info.width, info.height, info.channels, info.depth}; }
LibraryInfo InfoOf(const WebpInfo& info) { return {info.width, info.height, info.hasAlpha ? 4 : 3, 8}; }

// The reading of a codec whose calls all have the same shape: its header reader, its decoder
// into samples and metadata, and its messages.
template <class Info, class Result, Result (*ReadInfo)(std::span<const std::uint8_t>, Info&, std::string&),
          Result (*Decode)(std::span<const std::uint8_t>, CSampleImage&, ImageMetadata&, std::string&, std::uint64_t),
          const char* (*Message)(Result)>
LibraryCodec CodecOf()
{
    return {
        Message(Result::Damaged),
        [](std::span<const std::uint8_t> file, LibraryInfo& info) {
            Info read;
            std::string reason;
            if (ReadInfo(file, read, reason) != Result::Ok)
                return false;
            info = InfoOf(read);
            return true;
        },
        [](std::span<const std::uint8_t> file, Picture& picture, std::string& reason, std::uint64_t maxPixels) {
            return Message(Decode(file, picture.samples, picture.metadata, reason, maxPixels));
        },
    };
}

const LibraryCodec kJpeg = CodecOf<JpegInfo, JpegResult, ReadJpegInfo, DecodeJpeg, JpegMessage>();
const LibraryCodec kTiff = CodecOf<TiffInfo, TiffResult, ReadTiffInfo, DecodeTiff, TiffMessage>();
const LibraryCodec kWebp = CodecOf<WebpInfo, WebpResult, ReadWebpInfo, DecodeWebp, WebpMessage>();

// Writes all of it to a stream the caller does not close.
bool WriteToDescriptor(int fd, const std::uint8_t* data, std::size_t size, const std::string& path, Failure& failure)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, std::min(size, kWriteChunk));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return FailSystem(failure, path, kCannotWrite, Side::Output, put < 0 ? errno : EIO);
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// A FIFO or a character device named as the output is written as a stream; other files that
// are not regular ones are refused, saying what they are.
bool WriteToStream(const std::string& path, const struct stat& st, const std::uint8_t* data, std::size_t size, Failure& failure)
{
    if (S_ISSOCK(st.st_mode))
        return Fail(failure, path, kCannotOpen, Side::Output, "a socket, not a file");
    if (S_ISBLK(st.st_mode))
        return Fail(failure, path, kCannotOpen, Side::Output, "a block device, not a file");
    // Without waiting: a FIFO that no process reads refuses at once.
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen())
        return FailSystem(failure, path, kCannotOpen, Side::Output, errno, errno == ENXIO ? "a FIFO that no process reads" : "");
    if (::isatty(fd.Get()) == 1)
        return Fail(failure, path, kCannotOpen, Side::Output, "a terminal; an image is never written to one");
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return WriteToDescriptor(fd.Get(), data, size, path, failure);
}

std::string CFileReason(const CFile& file)
{
    switch (file.GetSystemError()) {
    case 0:
        return "";
    case EWOULDBLOCK:
        return "another program holds the file";
    default:
        return SystemReason(file.GetSystemError());
    }
}

bool WriteToFile(const std::uint8_t* data, std::size_t size, const std::string& path, Failure& failure)
{
    CFile file;
    if (!file.Open(CString::FromUtf8(path), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return FailSystem(failure, path, kCannotOpen, Side::Output, file.GetSystemError(), CFileReason(file));
    for (std::size_t at = 0; at < size && !file.HasError(); at += kWriteChunk)
        file.Write(data + at, static_cast<UINT>(std::min(size - at, kWriteChunk)));
    if (!file.Close())
        return FailSystem(failure, path, kCannotWrite, Side::Output, file.GetSystemError(), CFileReason(file));
    return true;
}

}  // namespace

bool ReadPicture(const std::string& path, Picture& picture, Failure& failure, const ReadLimits& limits)
{
    CInputFile input;
    std::string kind;
    if (const int error = input.Open(path, kind)) {
        // A list written with CRLF line ends leaves a carriage return on every name.
        const bool carriageReturn = error == ENOENT && path.ends_with('\r');
        return FailSystem(failure, path, kCannotOpen, Side::Input, error,
                          !kind.empty() ? kind : SystemReason(error) + (carriageReturn ? "; the name ends in a carriage return" : ""));
    }
    // Enough for a PNG's signature and header chunk, and for both BMP headers.
    std::uint8_t headBytes[bmp::kHeadersSize];
    std::size_t got = 0;
    if (const int error = input.Read(headBytes, sizeof headBytes, got))
        return FailSystem(failure, path, kCannotRead, Side::Input, error);
    const std::span<const std::uint8_t> head(headBytes, got);
    if (HasPngSignature(head))
        return ReadPng(path, input, head, limits, picture, failure);
    if (HasPnmSignature(head))
        return ReadPnm(path, input, head, limits, picture, failure);
    if (HasJpegSignature(head))
        return ReadLibraryFile(path, input, head, limits, kJpeg, picture, failure);
    if (HasTiffSignature(head))
        return ReadLibraryFile(path, input, head, limits, kTiff, picture, failure);
    if (HasWebpSignature(head))
        return ReadLibraryFile(path, input, head, limits, kWebp, picture, failure);
    picture.hasAlpha = false;
    if (got < 2 || head[0] != 'B' || head[1] != 'M')
        return Fail(failure, path, kUnknownContent, Side::Input);
    return ReadBmp(path, input, head, limits, picture, failure);
}

namespace {

bool WriteEncoded(const std::uint8_t* data, std::size_t size, const std::string& path, Failure& failure)
{
    if (const std::optional<int> fd = OutputDescriptor(path)) {
        if (::fcntl(*fd, F_GETFL) < 0)
            return FailSystem(failure, path, kCannotOpen, Side::Output, EBADF);
        return WriteToDescriptor(*fd, data, size, path, failure);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return WriteToStream(path, st, data, size, failure);
    return WriteToFile(data, size, path, failure);
}

}  // namespace

bool WritePicture(const CRgbaImage& image, bool keepAlpha, ImageFormat format, const std::string& path, Failure& failure,
                  const ImageMetadata& metadata)
{
    LargeArray<std::uint8_t> bmp;
    PngBytes png;
    std::size_t size = 0;
    if (format == ImageFormat::Png) {
        std::string reason;
        const PngResult result = EncodePng(image, keepAlpha, png, size, reason);
        if (result != PngResult::Ok)
            return Fail(failure, path, PngMessage(result), Side::Output, reason);
        if (!AddPngChunks(png, size, PngChunksFor(metadata)))
            return Fail(failure, path, PngMessage(PngResult::NoEncodeMemory), Side::Output);
    } else {
        const BmpResult result = EncodeBmp(image, bmp, size);
        if (result != BmpResult::Ok)
            return Fail(failure, path, BmpText(result) ? BmpText(result) : kNoPixels, Side::Output);
    }
    return WriteEncoded(format == ImageFormat::Png ? png.get() : bmp.get(), size, path, failure);
}

namespace {

// The picture's samples in a format written through its library: null on success, else the
// message, with the reason.
const char* EncodeSamples(const SampleView& view, ImageFormat format, const Conversions& conversions, const ImageMetadata& metadata,
                          MallocBytes& file, std::size_t& size, std::string& reason)
{
    switch (format) {
    case ImageFormat::Png: {
        const PngResult result = EncodePngSamples(view, file, size, reason);
        if (result != PngResult::Ok)
            return PngMessage(result);
        return AddPngChunks(file, size, PngChunksFor(metadata)) ? nullptr : PngMessage(PngResult::NoEncodeMemory);
    }
    case ImageFormat::Jpeg:
        return JpegMessage(EncodeJpeg(view, JpegOptions{conversions.quality.value_or(JpegOptions{}.quality)}, metadata, file, size, reason));
    case ImageFormat::Tiff:
        return TiffMessage(EncodeTiff(view, TiffOptions{metadata.tiffCompression}, metadata, file, size, reason));
    case ImageFormat::Webp:
        return WebpMessage(EncodeWebp(view, WebpOptions{conversions.quality.value_or(-1)}, metadata, file, size, reason));
    default:
        return nullptr;
    }
}

}  // namespace

bool WritePicture(const Picture& picture, ImageFormat format, const Conversions& conversions, const std::string& path, Failure& failure)
{
    Picture converted;
    std::string refusal;
    const Picture* fit = FitPicture(picture, format, conversions, converted, refusal);
    if (fit == nullptr)
        return Fail(failure, path, kCannotHoldPicture, Side::Output, refusal);
    if (fit->InRecord())
        return WritePicture(fit->image, fit->hasAlpha, format, path, failure, picture.metadata);
    if (format == ImageFormat::Pgm || format == ImageFormat::Ppm || format == ImageFormat::Pnm ||
        format == ImageFormat::Pam) {
        LargeArray<std::uint8_t> pnm;
        std::size_t size = 0;
        const PnmResult result =
            EncodePnm(fit->samples.View(), format == ImageFormat::Pam ? PnmForm::Pam : PnmForm::Natural, pnm, size);
        if (result != PnmResult::Ok)
            return Fail(failure, path, PnmMessage(result), Side::Output);
        return WriteEncoded(pnm.get(), size, path, failure);
    }
    MallocBytes file;
    std::size_t size = 0;
    std::string reason;
    if (const char* message = EncodeSamples(fit->samples.View(), format, conversions, picture.metadata, file, size, reason))
        return Fail(failure, path, message, Side::Output, reason);
    return WriteEncoded(file.get(), size, path, failure);
}
