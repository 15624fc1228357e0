#include "tests/support/PngFiles.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

int Channels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// A sample of `depth` bits as a reader gives it in 8 bits.
std::uint32_t To8(std::uint32_t sample, int depth)
{
    return depth == 16 ? sample >> 8 : sample * 255 / ((1u << depth) - 1);
}

// Writes one sample into a row in PNG order: big-endian bit packing below 8 bits, host order
// for 16 bits (libspng's SPNG_FMT_PNG).
void PutSample(std::vector<std::uint8_t>& row, std::size_t index, int depth, std::uint32_t sample)
{
    if (depth == 16) {
        const auto value = static_cast<std::uint16_t>(sample);
        std::memcpy(&row[index * 2], &value, 2);
    } else if (depth == 8) {
        row[index] = static_cast<std::uint8_t>(sample);
    } else {
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (sample << shift));
    }
}

}  // namespace

Bytes MakePng(const PngForm& form, std::vector<std::uint32_t>& expected)
{
    std::mt19937 random(form.seed);
    const int channels = Channels(form.colourType);
    const std::uint32_t maxSample = form.depth == 16 ? 0xFFFF : (1u << form.depth) - 1;
    const auto pixels = static_cast<std::size_t>(form.width) * static_cast<std::size_t>(form.height);
    std::vector<std::uint32_t> samples(pixels * static_cast<std::size_t>(channels));
    for (auto& s : samples)
        s = random() % (maxSample + 1);

    spng_plte plte{};
    spng_trns trns{};
    if (form.colourType == 3) {
        plte.n_entries = 1u << form.depth;
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random()), 255};
        // Alpha for the first half of the entries only: the rest are opaque.
        trns.n_type3_entries = plte.n_entries / 2 > samples[0] ? plte.n_entries / 2 : samples[0] + 1;
        for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i)
            trns.type3_alpha[i] = static_cast<std::uint8_t>(random());
        trns.type3_alpha[samples[0]] = 0;
    } else if (form.colourType == 0) {
        trns.gray = static_cast<std::uint16_t>(samples[0]);
    } else if (form.colourType == 2) {
        trns.red = static_cast<std::uint16_t>(samples[0]);
        trns.green = static_cast<std::uint16_t>(samples[1]);
        trns.blue = static_cast<std::uint16_t>(samples[2]);
    }

    expected.assign(pixels, 0);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint32_t* s = &samples[p * static_cast<std::size_t>(channels)];
        std::uint32_t r = 0, g = 0, b = 0, a = 255;
        bool keyed = false;
        switch (form.colourType) {
        case 0:
            r = g = b = To8(s[0], form.depth);
            keyed = s[0] == trns.gray;
            break;
        case 2:
            r = To8(s[0], form.depth), g = To8(s[1], form.depth), b = To8(s[2], form.depth);
            keyed = s[0] == trns.red && s[1] == trns.green && s[2] == trns.blue;
            break;
        case 3:
            r = plte.entries[s[0]].red, g = plte.entries[s[0]].green, b = plte.entries[s[0]].blue;
            if (form.transparency && s[0] < trns.n_type3_entries)
                a = trns.type3_alpha[s[0]];
            break;
        case 4:
            r = g = b = To8(s[0], form.depth);
            a = To8(s[1], form.depth);
            break;
        case 6:
            r = To8(s[0], form.depth), g = To8(s[1], form.depth), b = To8(s[2], form.depth);
            a = To8(s[3], form.depth);
            break;
        }
        if (form.transparency && keyed && form.colourType != 3)
            a = 0;
        expected[p] = Rgba(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                           static_cast<std::uint8_t>(a));
    }

    const std::size_t rowBytes = (static_cast<std::size_t>(form.width) * static_cast<std::size_t>(channels) *
                                      static_cast<std::size_t>(form.depth) + 7) / 8;
    std::vector<std::uint8_t> raw;
    for (std::int32_t y = 0; y < form.height; ++y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(form.width) * static_cast<std::size_t>(channels); ++i)
            PutSample(row, i, form.depth, samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(form.width) * static_cast<std::size_t>(channels) + i]);
        raw.insert(raw.end(), row.begin(), row.end());
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(form.width);
    ihdr.height = static_cast<std::uint32_t>(form.height);
    ihdr.bit_depth = static_cast<std::uint8_t>(form.depth);
    ihdr.color_type = static_cast<std::uint8_t>(form.colourType);
    ihdr.interlace_method = form.interlaced ? 1 : 0;
    spng_set_ihdr(ctx, &ihdr);
    if (form.colourType == 3)
        spng_set_plte(ctx, &plte);
    if (form.transparency)
        spng_set_trns(ctx, &trns);
    spng_set_gama(ctx, 0.2);
    int error = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t length = 0;
    void* buffer = error == SPNG_OK ? spng_get_png_buffer(ctx, &length, &error) : nullptr;
    spng_ctx_free(ctx);
    if (buffer == nullptr)
        std::abort();  // the test's own file could not be made: nothing below would mean anything
    Bytes file(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return file;
}

std::vector<PngChunk> PngChunks(const Bytes& file)
{
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        PngChunk chunk{at, 0, {}};
        for (int i = 0; i < 4; ++i)
            chunk.length = (chunk.length << 8) | file[at + static_cast<std::size_t>(i)];
        std::memcpy(chunk.type, &file[at + 4], 4);
        chunks.push_back(chunk);
        at += 12 + chunk.length;
    }
    return chunks;
}

Bytes MakePngChunk(const char* type, const Bytes& data)
{
    Bytes chunk(data.size() + 12);
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            chunk[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    put32(0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // PNG's CRC-32 over type and data is zlib's.
    put32(chunk.size() - 4, static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), &chunk[4], static_cast<uInt>(data.size() + 4))));
    return chunk;
}
