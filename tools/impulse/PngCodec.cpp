#include "tools/impulse/PngCodec.h"

#include "shared/image/LargeBuffer.h"
#include "tools/impulse/Messages.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks are held in memory whole; no real picture needs more than this of them, and
// a damaged length field then costs nothing.
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;

constexpr ResultMessage<PngResult> kMessages[] = {
    {PngResult::NotPng, "The file is not of a PNG type!"},
    {PngResult::Damaged, "The PNG image is damaged!"},
    {PngResult::TooLarge, kImageTooLarge},
    {PngResult::NoPixelMemory, kNoImageMemory},
    {PngResult::NoEncodeMemory, kNoBufferMemory},
    {PngResult::CannotEncode, "Cannot encode a PNG image!"},
};

struct ContextDeleter
{
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

PngResult Refuse(PngResult result, int error, std::string& reason)
{
    if (error == SPNG_EMEM)
        return result == PngResult::CannotEncode ? PngResult::NoEncodeMemory : PngResult::NoPixelMemory;
    // The library's own words for a stream that stops are "end of stream".
    reason = error == SPNG_IO_EOF ? "the file ends too early" : spng_strerror(error);
    return result;
}

std::uint32_t Crc(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t BigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// The keyword under which XMP stands in an iTXt chunk.
constexpr const char* kXmpKeyword = "XML:com.adobe.xmp";

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk, as it stands in a file: length, type, data and CRC.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data)
{
    PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, Crc(std::span(out).subspan(start)));
}

// A keyword PNG allows: 1 to 79 printable Latin-1 characters, no leading, trailing or double
// spaces. Ours are ASCII.
bool ValidKeyword(const std::string& keyword)
{
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ' || keyword.find("  ") != std::string::npos)
        return false;
    for (const char c : keyword) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// libspng inflates an IDAT chunk before it checks the chunk's CRC, so damage inside one shows
// up as its consequence (a zlib or filter error). The walk stops where a length leaves the file.
bool AnIdatCrcIsWrong(std::span<const std::uint8_t> file)
{
    for (std::size_t at = sizeof kSignature; file.size() - at >= 12;) {
        const std::uint32_t length = BigEndian32(&file[at]);
        if (length > file.size() - at - 12)
            break;
        const auto typeAndData = file.subspan(at + 4, std::size_t{length} + 4);
        if (std::memcmp(typeAndData.data(), "IDAT", 4) == 0 &&
            Crc(typeAndData) != BigEndian32(typeAndData.data() + typeAndData.size()))
            return true;
        at += std::size_t{length} + 12;
    }
    return false;
}

}  // namespace

const char* PngMessage(PngResult result)
{
    return MessageOf(kMessages, result);
}

bool HasPngSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

namespace {

// One decode, up to the picture and after it; the picture itself goes wherever the caller wants
// it, in the format it asks for.
class CPngDecoder
{
public:
    // Reads the chunks up to the picture. Ok, or the refusal.
    PngResult Begin(std::span<const std::uint8_t> file, PngDecoded& decoded, std::uint64_t maxPixels)
    {
        m_file = file;
        if (!HasPngSignature(file))
            return PngResult::NotPng;
        m_ctx.reset(spng_ctx_new(0));
        if (!m_ctx)
            return PngResult::NoPixelMemory;
        // A failed call leaves the context answering SPNG_EBADSTATE to every later one: each
        // call's error is the reason, so each is checked before the next.
        int error = spng_set_chunk_limits(m_ctx.get(), kChunkLimit, kChunkLimit);
        // Spelled out although they are libspng's defaults: a critical chunk with a wrong CRC is
        // refused; an ancillary one is dropped and the picture read without it (a tRNS so
        // damaged leaves the picture opaque).
        if (error == SPNG_OK)
            error = spng_set_crc_action(m_ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
        if (error == SPNG_OK)
            error = spng_set_png_buffer(m_ctx.get(), file.data(), file.size());
        if (error == SPNG_OK)
            error = spng_get_ihdr(m_ctx.get(), &m_ihdr);
        if (error != SPNG_OK)
            return Refuse(PngResult::Damaged, error, decoded.reason);

        constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
        const std::uint64_t pixels = std::uint64_t{m_ihdr.width} * m_ihdr.height;
        if (m_ihdr.width > kMaxSide || m_ihdr.height > kMaxSide || (maxPixels != 0 && pixels > maxPixels)) {
            decoded.reason = std::to_string(m_ihdr.width) + " x " + std::to_string(m_ihdr.height);
            return PngResult::TooLarge;
        }
        // Before any pixel memory: the chunks up to the picture, the IHDR's CRC among them
        // (libspng checks it only once it reads on).
        error = spng_decode_chunks(m_ctx.get());
        spng_trns trns{};
        if (error == SPNG_OK) {
            error = spng_get_trns(m_ctx.get(), &trns);
            m_bTrns = error == SPNG_OK;
            decoded.hasAlpha = m_bTrns || m_ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                               m_ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
            if (error == SPNG_ECHUNKAVAIL)
                error = SPNG_OK;
        }
        if (error != SPNG_OK)
            return Refuse(PngResult::Damaged, error, decoded.reason);
        return PngResult::Ok;
    }

    const spng_ihdr& Header() const { return m_ihdr; }
    bool Transparency() const { return m_bTrns; }

    // Decodes the picture into `out` and reads the chunks after it.
    PngResult Finish(void* out, std::size_t size, int format, PngDecoded& decoded)
    {
        int error = spng_decode_image(m_ctx.get(), out, size, format, SPNG_DECODE_TRNS);
        if (error != SPNG_OK && error != SPNG_EMEM && AnIdatCrcIsWrong(m_file))
            error = SPNG_ECHUNK_CRC;
        // The picture ends inside the last IDAT: its CRC, and every chunk after it up to IEND,
        // are only checked when the chunks after the picture are read.
        if (error == SPNG_OK)
            error = spng_decode_chunks(m_ctx.get());
        if (error != SPNG_OK)
            return Refuse(PngResult::Damaged, error, decoded.reason);
        ReadMetadata(decoded.metadata);
        return PngResult::Ok;
    }

private:
    // The chunks libspng has read and checked, into the fields other formats share.
    void ReadMetadata(ImageMetadata& metadata) const
    {
        spng_iccp iccp{};
        if (spng_get_iccp(m_ctx.get(), &iccp) == SPNG_OK && iccp.profile != nullptr)
            metadata.icc.assign(iccp.profile, iccp.profile + iccp.profile_len);
        spng_exif exif{};
        if (spng_get_exif(m_ctx.get(), &exif) == SPNG_OK && exif.data != nullptr)
            metadata.exif.assign(exif.data, exif.data + exif.length);
        spng_phys phys{};
        if (spng_get_phys(m_ctx.get(), &phys) == SPNG_OK && phys.ppu_x != 0 && phys.ppu_y != 0)
            metadata.resolution = {double(phys.ppu_x), double(phys.ppu_y), phys.unit_specifier == 1 ? ResolutionUnit::Metre : ResolutionUnit::None};
        std::uint32_t count = 0;
        if (spng_get_text(m_ctx.get(), nullptr, &count) != SPNG_OK || count == 0)
            return;
        std::vector<spng_text> texts(count);
        if (spng_get_text(m_ctx.get(), texts.data(), &count) != SPNG_OK)
            return;
        for (const spng_text& text : texts) {
            std::string words(text.text, text.length);
            if (text.type != SPNG_ITXT)
                words = Latin1ToUtf8(words);
            if (text.type == SPNG_ITXT && std::strcmp(text.keyword, kXmpKeyword) == 0)
                metadata.xmp = std::move(words);
            else
                metadata.texts.emplace_back(text.keyword, std::move(words));
        }
    }

    std::span<const std::uint8_t> m_file;
    Context m_ctx;
    spng_ihdr m_ihdr{};
    bool m_bTrns = false;
};

struct NativeLayout
{
    int channels;
    int depth;
    int format;  // what libspng decodes into
};

// The layout that holds the file's samples as they are: palettes become RGB, depths below 8
// grey of 8 bits, tRNS an alpha channel; 16 bits stay 16 bits.
NativeLayout LayoutFor(const spng_ihdr& ihdr, bool transparency)
{
    const bool wide = ihdr.bit_depth == 16;
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        if (transparency)
            return {2, wide ? 16 : 8, wide ? SPNG_FMT_GA16 : SPNG_FMT_GA8};
        return {1, wide ? 16 : 8, wide ? SPNG_FMT_PNG : SPNG_FMT_G8};
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return {2, wide ? 16 : 8, SPNG_FMT_PNG};
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return {4, wide ? 16 : 8, SPNG_FMT_PNG};
    default:  // truecolour and palette
        if (transparency)
            return {4, wide ? 16 : 8, wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8};
        return {3, wide ? 16 : 8, wide ? SPNG_FMT_PNG : SPNG_FMT_RGB8};
    }
}

}  // namespace

namespace {

// Where the picture goes, once the header is known: `place` makes the memory and says how
// libspng is to fill it, or returns false when the memory cannot be had.
struct Placement
{
    void* data;
    std::size_t size;
    int format;
};

template <class Place>
PngResult DecodeInto(std::span<const std::uint8_t> file, PngDecoded& decoded, std::uint64_t maxPixels, Place place)
{
    CPngDecoder decoder;
    const PngResult begun = decoder.Begin(file, decoded, maxPixels);
    if (begun != PngResult::Ok)
        return begun;
    Placement placement{};
    if (!place(decoder.Header(), decoder.Transparency(), placement))
        return PngResult::NoPixelMemory;
    return decoder.Finish(placement.data, placement.size, placement.format, decoded);
}

}  // namespace

PngResult DecodePng(std::span<const std::uint8_t> file, CRgbaImage& image, PngDecoded& decoded, std::uint64_t maxPixels)
{
    return DecodeInto(file, decoded, maxPixels, [&](const spng_ihdr& ihdr, bool, Placement& placement) {
        if (!image.Create(static_cast<std::int32_t>(ihdr.width), static_cast<std::int32_t>(ihdr.height)))
            return false;
        // RGBA8 is the record's own layout: red, green, blue, alpha bytes, top row first.
        placement = {image.m_pData, std::size_t{ihdr.width} * ihdr.height * 4, SPNG_FMT_RGBA8};
        return true;
    });
}

PngResult DecodePngSamples(std::span<const std::uint8_t> file, CSampleImage& image, PngDecoded& decoded, std::uint64_t maxPixels)
{
    return DecodeInto(file, decoded, maxPixels, [&](const spng_ihdr& ihdr, bool transparency, Placement& placement) {
        const NativeLayout layout = LayoutFor(ihdr, transparency);
        if (!image.Create(static_cast<std::int32_t>(ihdr.width), static_cast<std::int32_t>(ihdr.height), layout.channels, layout.depth))
            return false;
        const SampleView& view = image.View();
        placement = {view.data, view.stride * static_cast<std::size_t>(view.height), layout.format};
        return true;
    });
}

namespace {

// An encoder to memory with the tool's settings and the given header. Run-length matching only:
// on photographs, once the rows are filtered, the files come out within a few per cent of
// zlib's default strategy and three to eight times sooner.
PngResult StartEncoder(Context& ctx, spng_ihdr ihdr, std::string& reason)
{
    ctx.reset(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return PngResult::NoEncodeMemory;
    int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (error == SPNG_OK)
        error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (error == SPNG_OK)
        error = spng_set_ihdr(ctx.get(), &ihdr);
    return error == SPNG_OK ? PngResult::Ok : Refuse(PngResult::CannotEncode, error, reason);
}

// After the rows: the file, or the refusal of `error` (SPNG_EOI ends a progressive encode).
PngResult FinishEncoder(const Context& ctx, int error, PngBytes& file, std::size_t& size, std::string& reason)
{
    if (error != SPNG_OK && error != SPNG_EOI)
        return Refuse(PngResult::CannotEncode, error, reason);
    std::size_t length = 0;
    PngBytes bytes(static_cast<std::uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &error)));
    if (!bytes)
        return Refuse(PngResult::CannotEncode, error == SPNG_OK ? SPNG_EMEM : error, reason);
    file = std::move(bytes);
    size = length;
    return PngResult::Ok;
}

}  // namespace

PngResult EncodePngSamples(const SampleView& image, PngBytes& file, std::size_t& size, std::string& reason)
{
    if (!image.Valid())
        return PngResult::CannotEncode;
    static constexpr std::uint8_t kColourTypes[] = {0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                                                    SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = static_cast<std::uint8_t>(image.depth);
    ihdr.color_type = kColourTypes[image.channels];
    Context ctx;
    const PngResult started = StartEncoder(ctx, ihdr, reason);
    if (started != PngResult::Ok)
        return started;
    // Row by row, so that any stride serves; SPNG_FMT_PNG takes 16-bit samples in the
    // machine's order.
    int error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (std::int32_t y = 0; y < image.height && error == SPNG_OK; ++y)
        error = spng_encode_row(ctx.get(), image.data + static_cast<std::size_t>(y) * image.stride, image.RowBytes());
    return FinishEncoder(ctx, error, file, size, reason);
}

PngResult EncodePng(const CRgbaImage& image, bool withAlpha, PngBytes& file, std::size_t& size, std::string& reason)
{
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1)
        return PngResult::CannotEncode;
    const auto width = static_cast<std::size_t>(image.m_nWidth);
    const auto height = static_cast<std::size_t>(image.m_nHeight);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    Context ctx;
    const PngResult started = StartEncoder(ctx, ihdr, reason);
    if (started != PngResult::Ok)
        return started;
    if (withAlpha)
        return FinishEncoder(ctx, spng_encode_image(ctx.get(), image.m_pData, width * height * 4, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), file,
                             size, reason);
    // Row by row, each row's alpha dropped on the way: no picture-sized copy.
    const auto row = AllocateLargeArray<std::uint8_t>(width * 3);
    if (!row)
        return PngResult::NoEncodeMemory;
    int error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (std::size_t y = 0; y < height && error == SPNG_OK; ++y) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(image.m_pData + y * width);
        std::uint8_t* dst = row.get();
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        error = spng_encode_row(ctx.get(), row.get(), width * 3);
    }
    return FinishEncoder(ctx, error, file, size, reason);
}

bool ReadPngHeader(std::span<const std::uint8_t> head, PngHeader& header)
{
    constexpr std::size_t kIhdrEnd = sizeof kSignature + 8 + 13;
    if (!HasPngSignature(head) || head.size() < kIhdrEnd)
        return false;
    const std::uint8_t* chunk = head.data() + sizeof kSignature;
    if (BigEndian32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return false;
    const std::uint8_t* data = chunk + 8;
    PngHeader read;
    read.width = BigEndian32(data);
    read.height = BigEndian32(data + 4);
    read.bitDepth = data[8];
    read.colourType = data[9];
    read.interlaced = data[12] == 1;
    constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const bool depthFits = read.bitDepth == 8 || read.bitDepth == 16 ||
                           ((read.colourType == 0 || read.colourType == 3) && (read.bitDepth == 1 || read.bitDepth == 2 || read.bitDepth == 4));
    const bool typeKnown = read.colourType == 0 || read.colourType == 2 || read.colourType == 3 || read.colourType == 4 || read.colourType == 6;
    if (read.width == 0 || read.height == 0 || read.width > kMaxSide || read.height > kMaxSide || !typeKnown || !depthFits ||
        (read.colourType == 3 && read.bitDepth == 16) || data[12] > 1)
        return false;
    header = read;
    return true;
}

std::uint64_t PngFileBound(const PngHeader& header)
{
    static constexpr std::uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t bitsPerPixel = std::uint64_t{kChannels[header.colourType]} * header.bitDepth;
    const std::uint64_t rowBytes = (std::uint64_t{header.width} * bitsPerPixel + 7) / 8;
    // Interlacing stores seven passes, under 2H + 7 rows in all, each with a filter byte and at
    // most one byte part full.
    const std::uint64_t raw = std::uint64_t{header.height} * (rowBytes + 1) + (header.interlaced ? 4 * std::uint64_t{header.height} + 14 : 0);
    // Stored deflate blocks add 5 bytes to every 65535, and chunks their 12 bytes: generously.
    const std::uint64_t idat = raw + raw / 16 + (std::uint64_t{1} << 16);
    return idat + 4 * kChunkLimit;
}

std::vector<std::uint8_t> KeptPngChunks(std::span<const std::uint8_t> file)
{
    static constexpr const char* kKept[] = {"gAMA", "cHRM", "sRGB", "iCCP", "pHYs", "tEXt", "zTXt", "iTXt", "tIME", "eXIf"};
    std::vector<std::uint8_t> kept;
    if (!HasPngSignature(file))
        return kept;
    for (std::size_t at = sizeof kSignature; file.size() - at >= 12;) {
        const std::uint32_t length = BigEndian32(&file[at]);
        if (length > file.size() - at - 12)
            break;
        const auto typeAndData = file.subspan(at + 4, std::size_t{length} + 4);
        if (std::memcmp(typeAndData.data(), "IEND", 4) == 0)
            break;
        for (const char* type : kKept) {
            if (std::memcmp(typeAndData.data(), type, 4) == 0 && Crc(typeAndData) == BigEndian32(typeAndData.data() + typeAndData.size()))
                kept.insert(kept.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + std::size_t{length} + 12));
        }
        at += std::size_t{length} + 12;
    }
    return kept;
}

bool AddPngChunks(PngBytes& file, std::size_t& size, std::span<const std::uint8_t> chunks)
{
    constexpr std::size_t kHeaderEnd = sizeof kSignature + 12 + 13;
    if (chunks.empty() || size < kHeaderEnd)
        return true;
    PngBytes longer(static_cast<std::uint8_t*>(std::malloc(size + chunks.size())));
    if (!longer)
        return false;
    std::memcpy(longer.get(), file.get(), kHeaderEnd);
    std::memcpy(longer.get() + kHeaderEnd, chunks.data(), chunks.size());
    std::memcpy(longer.get() + kHeaderEnd + chunks.size(), file.get() + kHeaderEnd, size - kHeaderEnd);
    file = std::move(longer);
    size += chunks.size();
    return true;
}

std::vector<std::uint8_t> PngChunksFor(const ImageMetadata& metadata)
{
    if (!metadata.pngChunks.empty())
        return metadata.pngChunks;
    std::vector<std::uint8_t> chunks;
    if (!metadata.icc.empty() && metadata.icc.size() <= kChunkLimit / 2) {
        uLongf packed = ::compressBound(static_cast<uLong>(metadata.icc.size()));
        std::vector<std::uint8_t> data{'I', 'C', 'C', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
        const std::size_t head = data.size();
        data.resize(head + packed);
        if (::compress2(data.data() + head, &packed, metadata.icc.data(), static_cast<uLong>(metadata.icc.size()), Z_BEST_COMPRESSION) == Z_OK) {
            data.resize(head + packed);
            PutChunk(chunks, "iCCP", data);
        }
    }
    if (metadata.resolution.Given()) {
        const Resolution& r = metadata.resolution;
        const bool absolute = r.unit != ResolutionUnit::None;
        const auto perMetre = [&](double value) {
            const double converted = std::round(r.In(absolute ? ResolutionUnit::Metre : ResolutionUnit::None, value));
            return static_cast<std::uint32_t>(std::clamp(converted, 1.0, 2147483647.0));
        };
        std::vector<std::uint8_t> data;
        PutBigEndian32(data, perMetre(r.x));
        PutBigEndian32(data, perMetre(r.y));
        data.push_back(absolute ? 1 : 0);
        PutChunk(chunks, "pHYs", data);
    }
    if (!metadata.exif.empty() && metadata.exif.size() <= kChunkLimit)
        PutChunk(chunks, "eXIf", metadata.exif);
    // iTXt: keyword, NUL, no compression, method 0, an empty language tag and translated keyword.
    const auto putInternational = [&](const std::string& keyword, const std::string& text) {
        std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
        data.insert(data.end(), {0, 0, 0, 0, 0});
        data.insert(data.end(), text.begin(), text.end());
        PutChunk(chunks, "iTXt", data);
    };
    if (!metadata.xmp.empty() && metadata.xmp.size() <= kChunkLimit)
        putInternational(kXmpKeyword, metadata.xmp);
    for (const auto& [keyword, text] : metadata.texts) {
        // Text chunks hold no NUL in their text.
        if (!ValidKeyword(keyword) || text.size() > kChunkLimit || text.find('\0') != std::string::npos)
            continue;
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            putInternational(keyword, text);
            continue;
        }
        std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
        data.push_back(0);
        data.insert(data.end(), text.begin(), text.end());
        PutChunk(chunks, "tEXt", data);
    }
    return chunks;
}
