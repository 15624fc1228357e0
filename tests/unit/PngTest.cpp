// The batch tool's PNG codec: every colour type and depth, plain and interlaced, with and
// without tRNS, read as raw samples; broken files refused with a reason; what it writes reads
// back the same.
#include "tools/impulse/PngCodec.h"
#include "tests/support/PngFiles.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A non-interlaced 23 × 17 RGB picture at 8 bits with no tRNS, built with seed 5. The fields
// follow the same order as in the cases below.
Bytes ValidPng(std::vector<std::uint32_t>& expected)
{
    return MakePng({2, 8, false, false, 23, 17, 5}, expected);
}

// `file` with `count` bytes at `at` replaced by `with`.
Bytes Replaced(const Bytes& file, std::size_t at, std::size_t count, const Bytes& with)
{
    // With count 0 this inserts `with` at `at`; with an empty `with` it removes `count` bytes.
    Bytes result(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    result.insert(result.end(), with.begin(), with.end());
    result.insert(result.end(), file.begin() + static_cast<std::ptrdiff_t>(at + count), file.end());
    return result;
}

// Returns the first chunk of that type. The reference stays valid only while `chunks` lives.
const PngChunk& Find(const std::vector<PngChunk>& chunks, const std::string& type)
{
    for (const auto& chunk : chunks) {
        if (chunk.type == type)
            return chunk;
    }
    std::abort();  // the test's own file lacks a chunk it was made with
}

}  // namespace

TEST(PngCodec, ReadsEveryColourTypeDepthAndInterlaceAsRawSamples)
{
    struct Case
    {
        int colourType;
        int depth;
    };
    // Every depth that PNG allows for each colour type: grey, RGB, palette, grey with alpha and
    // RGBA.
    const Case cases[] = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16},
        {2, 8}, {2, 16},
        {3, 1}, {3, 2}, {3, 4}, {3, 8},
        {4, 8}, {4, 16},
        {6, 8}, {6, 16},
    };
    for (const auto& c : cases) {
        // Only grey, RGB and palette pictures may carry tRNS; types 4 and 6 have their own alpha
        // channel.
        const bool canHaveTrns = c.colourType == 0 || c.colourType == 2 || c.colourType == 3;
        for (const bool interlaced : {false, true}) {
            for (const bool trns : {false, true}) {
                if (trns && !canHaveTrns)
                    continue;
                SCOPED_TRACE("colour type " + std::to_string(c.colourType) + ", " + std::to_string(c.depth) + " bits" +
                             (interlaced ? ", interlaced" : "") + (trns ? ", tRNS" : ""));
                // 7 x 5: rows that end inside a byte at low depths, Adam7 passes left empty.
                std::vector<std::uint32_t> expected;
                // The seed depends on the case; for example, palette at 4 bits gives 4 × 10 + 3 =
                // 43.
                const Bytes file = MakePng({c.colourType, c.depth, interlaced, trns, 7, 5, static_cast<std::uint32_t>(c.depth * 10 + c.colourType)}, expected);
                CRgbaImage image;
                PngDecoded decoded;
                EXPECT_EQ(DecodePng(file, image, decoded), PngResult::Ok) << decoded.reason;
                EXPECT_EQ(image.m_nWidth, 7);
                EXPECT_EQ(image.m_nHeight, 5);
                EXPECT_EQ(Pixels(image), expected);
                // Alpha is reported when tRNS is present or the colour type has an alpha channel.
                EXPECT_EQ(decoded.hasAlpha, trns || c.colourType == 4 || c.colourType == 6);

                // As the file holds them: the same samples, at their depth, in their channels.
                CSampleImage samples;
                PngDecoded native;
                ASSERT_EQ(DecodePngSamples(file, samples, native), PngResult::Ok) << native.reason;
                const SampleView& view = samples.View();
                const bool grey = c.colourType == 0 || c.colourType == 4;
                // Grey types read back as one channel and all others as three, including palette,
                // which is expanded. One more channel is added when there is alpha.
                EXPECT_EQ(view.channels, (grey ? 1 : 3) + (decoded.hasAlpha ? 1 : 0));
                // Depths below 8 are widened to 8 bits, while 16-bit pictures keep 16.
                EXPECT_EQ(view.depth, c.depth == 16 ? 16 : 8);
                int wrong = 0;
                for (std::int32_t i = 0; i < 35; ++i) {
                    for (int ch = 0; ch < view.channels; ++ch) {
                        // The last channel, when it is alpha, is compared with byte 3 of the
                        // packed pixel; any other channel ch is compared with byte ch.
                        const int rgba = view.HasAlpha() && ch == view.channels - 1 ? 3 : ch;
                        // A 16-bit sample is shifted right by 8 to compare its high byte, so
                        // 0xABCD is compared as 0xAB; an 8-bit sample is not shifted.
                        wrong += view.Sample(i % 7, i / 7, ch) >> (view.depth - 8) != ((expected[i] >> (8 * rgba)) & 0xFF);
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(PngCodec, WritesEveryLayoutAtItsDepthAndReadsItBackTheSame)
{
    for (int channels = 1; channels <= 4; ++channels) {
        for (const int depth : {8, 16}) {
            // Width runs from 1 to 11 with height 12 − width, from 1 × 11 to 11 × 1, so rows of
            // many lengths are written.
            for (std::int32_t size = 1; size <= 11; ++size) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(depth) + " bits, " + std::to_string(size) + " x " +
                             std::to_string(12 - size));
                CSampleImage image;
                ASSERT_TRUE(image.Create(size, 12 - size, channels, depth));
                const SampleView& view = image.View();
                // A small linear congruential generator, seeded differently for each case, fills
                // the samples with its upper 16 bits.
                std::uint32_t state = static_cast<std::uint32_t>(size * 131 + channels * 7 + depth);
                for (std::int32_t y = 0; y < view.height; ++y)
                    for (std::int32_t x = 0; x < view.width; ++x)
                        for (int ch = 0; ch < channels; ++ch)
                            view.SetSample(x, y, ch, (state = state * 1664525u + 1013904223u) >> 16);
                PngBytes file;
                std::size_t bytes = 0;
                std::string reason;
                ASSERT_EQ(EncodePngSamples(view, file, bytes, reason), PngResult::Ok) << reason;
                CSampleImage back;
                PngDecoded decoded;
                ASSERT_EQ(DecodePngSamples(std::span(file.get(), bytes), back, decoded), PngResult::Ok) << decoded.reason;
                ASSERT_EQ(back.View().channels, channels);
                ASSERT_EQ(back.View().depth, depth);
                // Two or four channels mean grey or RGB with alpha.
                EXPECT_EQ(decoded.hasAlpha, channels == 2 || channels == 4);
                // The written samples must come back byte for byte, over height rows of stride
                // bytes.
                EXPECT_EQ(std::memcmp(back.View().data, view.data, view.stride * static_cast<std::size_t>(view.height)), 0);
            }
        }
    }
}

// The reason is libspng's own words for the fault, never the "non-recoverable state" that a
// call after an unchecked failure answers.
TEST(PngCodec, RefusesBrokenFilesWithLibspngsReason)
{
    std::vector<std::uint32_t> expected;
    const Bytes valid = ValidPng(expected);
    const std::vector<PngChunk> chunks = PngChunks(valid);
    const PngChunk& ihdr = Find(chunks, "IHDR");
    const PngChunk& gama = Find(chunks, "gAMA");
    const PngChunk& idat = Find(chunks, "IDAT");
    const PngChunk& iend = Find(chunks, "IEND");
    // The same size and seed as ValidPng, but with a palette, so that the file has a PLTE chunk to
    // remove.
    const Bytes palette = MakePng({3, 8, false, false, 23, 17, 5}, expected);
    const std::vector<PngChunk> paletteChunks = PngChunks(palette);
    const PngChunk& plte = Find(paletteChunks, "PLTE");

    struct Case
    {
        const char* name;
        Bytes file;
        PngResult result;
        int error;  // libspng's code for the fault
    };
    // Keeps only the first `size` bytes of the valid file.
    auto cut = [&](std::size_t size) { return Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size)); };
    // Changes one byte of the valid file, so every case differs from the valid file at exactly
    // that byte.
    auto flipped = [&](std::size_t at) {
        Bytes file = valid;
        file[at] ^= 0x5A;
        return file;
    };
    // The whole IHDR chunk, with its length, type, data and CRC. It ends where gAMA begins, so
    // this relies on gAMA following IHDR directly.
    const Bytes ihdrChunk(valid.begin() + static_cast<std::ptrdiff_t>(ihdr.offset),
                          valid.begin() + static_cast<std::ptrdiff_t>(gama.offset));
    // A chunk's offset points at its 4-byte length, so offset + 8 is the first data byte. IHDR
    // data holds the width in bytes 0 to 3, the depth at byte 8, and its 13 bytes end where the
    // CRC begins at + 13. Removing a whole chunk takes its length plus 12 bytes.
    const Case cases[] = {
        {"empty", {}, PngResult::NotPng, SPNG_OK},
        {"signature only, damaged", flipped(3), PngResult::NotPng, SPNG_OK},
        {"signature alone", cut(8), PngResult::Damaged, SPNG_IO_EOF},
        {"ends inside IHDR", cut(ihdr.offset + 12), PngResult::Damaged, SPNG_IO_EOF},
        {"IHDR width byte changed", flipped(ihdr.offset + 8 + 3), PngResult::Damaged, SPNG_ECHUNK_CRC},
        {"IHDR depth byte changed", flipped(ihdr.offset + 8 + 8), PngResult::Damaged, SPNG_EBIT_DEPTH},
        {"IHDR CRC wrong", flipped(ihdr.offset + 8 + 13), PngResult::Damaged, SPNG_ECHUNK_CRC},
        {"IHDR length one too long", Replaced(valid, ihdr.offset, 4, {0, 0, 0, 14}), PngResult::Damaged, SPNG_EIHDR_SIZE},
        {"two IHDR", Replaced(valid, gama.offset, 0, ihdrChunk), PngResult::Damaged, SPNG_ECHUNK_POS},
        {"gAMA length beyond PNG's limit", Replaced(valid, gama.offset, 4, {0x80, 0, 0, 0}), PngResult::Damaged, SPNG_ECHUNK_STDLEN},
        {"palette picture without PLTE", Replaced(palette, plte.offset, plte.length + 12, {}), PngResult::Damaged, SPNG_ENOPLTE},
        {"IDAT length past the end", Replaced(valid, idat.offset, 4, {0, 0x10, 0, 0}), PngResult::Damaged, SPNG_IO_EOF},
        {"ends inside IDAT", cut(idat.offset + 12), PngResult::Damaged, SPNG_IO_EOF},
        {"IDAT data byte changed, CRC left", flipped(idat.offset + 10), PngResult::Damaged, SPNG_ECHUNK_CRC},
        {"IDAT CRC wrong", flipped(idat.offset + 8 + idat.length), PngResult::Damaged, SPNG_ECHUNK_CRC},
        {"no IDAT at all", cut(idat.offset), PngResult::Damaged, SPNG_IO_EOF},
        {"IEND CRC wrong", flipped(iend.offset + 8), PngResult::Damaged, SPNG_ECHUNK_CRC},
        {"ends before IEND", cut(iend.offset), PngResult::Damaged, SPNG_IO_EOF},
    };
    // NotPng cases carry SPNG_OK, because only Damaged results are checked for a reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRgbaImage image;
        PngDecoded decoded;
        EXPECT_EQ(DecodePng(c.file, image, decoded), c.result);
        if (c.result == PngResult::Damaged) {
            // An early end of file is given in the codec's own words; every other fault is given
            // as libspng's text for the code.
            EXPECT_EQ(decoded.reason, c.error == SPNG_IO_EOF ? "the file ends too early" : spng_strerror(c.error));
        }
        EXPECT_NE(PngMessage(c.result), nullptr);
    }
}

// What a valid file may carry between its picture and IEND, which the reader checks too.
TEST(PngCodec, ReadsWhatMayFollowThePicture)
{
    std::vector<std::uint32_t> expected;
    const Bytes valid = ValidPng(expected);
    // Each extra chunk is inserted just before IEND.
    const std::size_t iend = Find(PngChunks(valid), "IEND").offset;
    Bytes badText = MakePngChunk("tEXt", {'k', 0, 'v'});
    // Changes the last byte, which is part of the chunk's CRC.
    badText.back() ^= 0x5A;
    struct Case
    {
        const char* name;
        Bytes chunk;
    };
    const Case cases[] = {
        {"an empty IDAT", MakePngChunk("IDAT", {})},
        {"a text", MakePngChunk("tEXt", {'k', 0, 'v'})},
        // An ancillary chunk with a wrong CRC is dropped, as libspng does by default.
        {"a text with a wrong CRC", badText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRgbaImage image;
        PngDecoded decoded;
        // Whatever comes after the picture must leave the pixels as they were.
        EXPECT_EQ(DecodePng(Replaced(valid, iend, 0, c.chunk), image, decoded), PngResult::Ok) << decoded.reason;
        EXPECT_EQ(Pixels(image), expected);
    }
}

// A picture that claims more pixels than the caller allows is refused before any pixel memory
// is taken: what the fuzzer relies on.
TEST(PngCodec, ALimitRefusesLargerPicturesBeforeDecoding)
{
    std::vector<std::uint32_t> expected;
    const Bytes file = ValidPng(expected);
    struct Case
    {
        std::uint64_t limit;
        PngResult result;
    };
    // A limit of 0 means no limit. The picture's 23 × 17 = 391 pixels pass at a limit of exactly
    // 391 and are refused at 390.
    const Case cases[] = {{0, PngResult::Ok}, {23 * 17, PngResult::Ok}, {23 * 17 - 1, PngResult::TooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        CRgbaImage image;
        PngDecoded decoded;
        EXPECT_EQ(DecodePng(file, image, decoded, c.limit), c.result);
        // Pixel memory is allocated only when the decode succeeds.
        EXPECT_EQ(image.m_pData != nullptr, c.result == PngResult::Ok);
    }
}

TEST(PngCodec, WritesRgbOrRgbaThatReadsBackTheSame)
{
    // An ASSERT ends the case, not the test.
    const auto roundTrip = [](bool withAlpha, int width) {
        CRgbaImage image;
        MakeRandom(image, width, 9, static_cast<std::uint32_t>(width), 0);
        for (int i = 0; i < width * 9; ++i)
            image.m_pData[i] = (image.m_pData[i] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(i * 37) << 24);
        PngBytes bytes;
        std::size_t size = 0;
        std::string reason;
        ASSERT_EQ(EncodePng(image, withAlpha, bytes, size, reason), PngResult::Ok) << reason;
        // Colour type 6 or 2, depth 8, in the IHDR.
        ASSERT_GT(size, 33u);
        // In the IHDR, byte 24 is the bit depth: 8 signature bytes, the 4-byte length, the 4-byte
        // type, then 8 bytes of width and height. Byte 25 is the colour type.
        EXPECT_EQ(bytes[24], 8);
        EXPECT_EQ(bytes[25], withAlpha ? 6 : 2);

        CRgbaImage back;
        PngDecoded decoded;
        ASSERT_EQ(DecodePng({bytes.get(), size}, back, decoded), PngResult::Ok) << decoded.reason;
        EXPECT_EQ(decoded.hasAlpha, withAlpha);
        EXPECT_TRUE(SameColours(back, image));
        for (int i = 0; i < width * 9; ++i)
            ASSERT_EQ(back.m_pData[i] >> 24, withAlpha ? image.m_pData[i] >> 24 : 255u) << i;
    };
    for (const bool withAlpha : {false, true}) {
        for (const int width : {1, 2, 31, 64}) {
            SCOPED_TRACE(std::to_string(width) + (withAlpha ? " RGBA" : " RGB"));
            roundTrip(withAlpha, width);
        }
    }
}

// Metadata from other formats goes into a PNG as the chunks that hold it, and reads back as
// the same fields; a PNG's own chunks are carried as they stood.
TEST(PngCodec, WritesMetadataAsItsChunksAndReadsItBack)
{
    ImageMetadata full;
    full.icc.resize(3000);
    for (std::size_t i = 0; i < full.icc.size(); ++i)
        full.icc[i] = static_cast<std::uint8_t>(i * 7 / 5);
    full.exif = {'M', 'M', 0, '*', 0, 0, 0, 8, 0, 0};
    // Both the XMP and one of the texts contain bytes outside ASCII, so they test a round trip
    // that is not plain ASCII.
    full.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>caf\xC3\xA9</x:xmpmeta>";
    full.texts = {{"Description", "plain words"}, {"Comment", "caf\xC3\xA9"}};
    ImageMetadata perInch;
    // A resolution per inch is stored per metre: 600 / 0.0254 = 23622.05, which becomes 23622, and
    // 300 gives 11811.
    perInch.resolution = {600, 300, ResolutionUnit::Inch};
    ImageMetadata aspect;
    // A resolution with no unit is only an aspect ratio, and it reads back unchanged.
    aspect.resolution = {2, 1, ResolutionUnit::None};
    ImageMetadata unwritable;  // a keyword PNG does not allow, and a text with a NUL in it
    unwritable.texts = {{" leading space", "x"}, {"Comment", std::string("a\0b", 3)}};

    struct Case
    {
        const char* name;
        const ImageMetadata& given;
        Resolution resolution;  // as it reads back
        std::size_t texts;
    };
    // The texts count is how many texts read back. The "left out" case expects both of its texts
    // to be dropped.
    const Case cases[] = {
        {"icc, exif, xmp, texts", full, {}, 2},
        {"600 x 300 per inch", perInch, {23622, 11811, ResolutionUnit::Metre}, 0},
        {"aspect 2:1", aspect, {2, 1, ResolutionUnit::None}, 0},
        {"left out", unwritable, {}, 0},
    };
    std::vector<std::uint32_t> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleImage image;
        ASSERT_TRUE(image.Create(3, 2, 1, 8));
        std::memset(image.View().data, 90, 6);
        PngBytes file;
        std::size_t size = 0;
        std::string reason;
        ASSERT_EQ(EncodePngSamples(image.View(), file, size, reason), PngResult::Ok);
        // Appends the chunks that hold the case's metadata to the encoded file.
        ASSERT_TRUE(AddPngChunks(file, size, PngChunksFor(c.given)));
        CSampleImage back;
        PngDecoded decoded;
        ASSERT_EQ(DecodePngSamples({file.get(), size}, back, decoded), PngResult::Ok) << decoded.reason;
        const ImageMetadata& read = decoded.metadata;
        EXPECT_EQ(read.icc, c.given.icc);
        EXPECT_EQ(read.exif, c.given.exif);
        EXPECT_EQ(read.xmp, c.given.xmp);
        EXPECT_EQ(read.resolution.x, c.resolution.x);
        EXPECT_EQ(read.resolution.y, c.resolution.y);
        EXPECT_EQ(read.resolution.unit, c.resolution.unit);
        ASSERT_EQ(read.texts.size(), c.texts);
        for (std::size_t i = 0; i < c.texts; ++i)
            EXPECT_EQ(read.texts[i], c.given.texts[i]);
        // Its chunks as they stood are what a PNG output carries.
        const std::vector<std::uint8_t> kept = KeptPngChunks({file.get(), size});
        ImageMetadata fromPng = read;
        fromPng.pngChunks = kept;
        // Once pngChunks is set, those chunks are what get written, exactly as read.
        EXPECT_EQ(PngChunksFor(fromPng), kept);
    }
}
