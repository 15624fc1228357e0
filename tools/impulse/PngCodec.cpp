#include "tools/impulse/PngCodec.h"

#include "shared/image/LargeBuffer.h"

#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks are held in memory whole; no real picture needs more than this of them, and
// a damaged length field then costs nothing.
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;

struct ResultText
{
    PngResult result;
    const char* text;
};

constexpr ResultText kMessages[] = {
    {PngResult::NotPng, "The file is not of a PNG type!"},
    {PngResult::Damaged, "The PNG image is damaged!"},
    {PngResult::TooLarge, "The image is too large!"},
    {PngResult::NoPixelMemory, "Cannot allocate memory for an image!"},
    {PngResult::NoEncodeMemory, "Cannot allocate memory for image buffer!"},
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

}  // namespace

const char* PngMessage(PngResult result)
{
    for (const auto& entry : kMessages) {
        if (entry.result == result)
            return entry.text;
    }
    return nullptr;
}

bool HasPngSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

PngResult DecodePng(std::span<const std::uint8_t> file, CRgbaImage& image, PngDecoded& decoded, std::uint64_t maxPixels)
{
    if (!HasPngSignature(file))
        return PngResult::NotPng;
    const Context ctx(spng_ctx_new(0));
    if (!ctx)
        return PngResult::NoPixelMemory;
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    int error = spng_set_png_buffer(ctx.get(), file.data(), file.size());
    spng_ihdr ihdr{};
    if (error == SPNG_OK)
        error = spng_get_ihdr(ctx.get(), &ihdr);
    if (error != SPNG_OK)
        return Refuse(PngResult::Damaged, error, decoded.reason);

    constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
    if (ihdr.width > kMaxSide || ihdr.height > kMaxSide || (maxPixels != 0 && pixels > maxPixels)) {
        decoded.reason = std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height);
        return PngResult::TooLarge;
    }
    spng_trns trns{};
    decoded.hasAlpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                       spng_get_trns(ctx.get(), &trns) == SPNG_OK;

    if (!image.Create(static_cast<std::int32_t>(ihdr.width), static_cast<std::int32_t>(ihdr.height)))
        return PngResult::NoPixelMemory;
    // RGBA8 is the record's own layout: red, green, blue, alpha bytes, top row first.
    error = spng_decode_image(ctx.get(), image.m_pData, pixels * 4, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error != SPNG_OK)
        return Refuse(PngResult::Damaged, error, decoded.reason);
    return PngResult::Ok;
}

PngResult EncodePng(const CRgbaImage& image, bool withAlpha, PngBytes& file, std::size_t& size, std::string& reason)
{
    if (image.m_pData == nullptr || image.m_nWidth < 1 || image.m_nHeight < 1)
        return PngResult::CannotEncode;
    const Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        return PngResult::NoEncodeMemory;
    const auto width = static_cast<std::size_t>(image.m_nWidth);
    const auto height = static_cast<std::size_t>(image.m_nHeight);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Run-length matching only: on photographs, once the rows are filtered, the files come out
    // within a few per cent of zlib's default strategy and three to eight times sooner.
    if (error == SPNG_OK)
        error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (error == SPNG_OK)
        error = spng_set_ihdr(ctx.get(), &ihdr);
    if (error != SPNG_OK)
        return Refuse(PngResult::CannotEncode, error, reason);

    if (withAlpha) {
        error = spng_encode_image(ctx.get(), image.m_pData, width * height * 4, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    } else {
        // Row by row, each row's alpha dropped on the way: no picture-sized copy.
        const auto row = AllocateLargeArray<std::uint8_t>(width * 3);
        if (!row)
            return PngResult::NoEncodeMemory;
        error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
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
        if (error == SPNG_EOI)
            error = SPNG_OK;
    }
    if (error != SPNG_OK)
        return Refuse(PngResult::CannotEncode, error, reason);
    std::size_t length = 0;
    PngBytes bytes(static_cast<std::uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &error)));
    if (!bytes)
        return Refuse(PngResult::CannotEncode, error == SPNG_OK ? SPNG_EMEM : error, reason);
    file = std::move(bytes);
    size = length;
    return PngResult::Ok;
}
