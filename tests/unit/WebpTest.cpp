// The batch tool's WebP codec: files libwebp writes itself read as libwebp reads them; what the
// codec writes reads back exactly (lossless) or closely (lossy), with its metadata; animations,
// cut and broken files refused with a reason and no picture.
#include "tools/impulse/WebpCodec.h"

#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;


// A picture in memory the tests own, its rows `padding` bytes longer than its pixels.
struct Picture
{
    Bytes pixels;
    SampleView view;

    // Fills every byte, row padding included, with 0xA5 before any pixel is set, so a padded row
    // never starts out zero. A Picture(5, 7, 3, 3) has rows three bytes longer than RowBytes().
    Picture(std::int32_t width, std::int32_t height, int channels, std::size_t padding = 0)
    {
        // The fields go in the order data, width, height, channels, bits per sample, stride. The
        // stride is only known once RowBytes() can be asked, and the data pointer only once the
        // vector holds its block.
        view = {nullptr, width, height, channels, 8, 0};
        view.stride = view.RowBytes() + padding;
        pixels.assign(view.stride * static_cast<std::size_t>(height), 0xA5);
        // The view points into `pixels`, so anything that reallocates the vector after this line
        // leaves the view dangling.
        view.data = pixels.data();
    }
    // A move keeps the vector's block, and so the view; a copy would not.
    Picture(Picture&&) = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

// A 3 x 5 RGB picture with no padding whose bytes are FSamples() in order. Because its rows are
// contiguous, the flat index `at` walks pixel by pixel and row by row.
Picture FPicture()
{
    Picture f(3, 5, 3);
    const auto samples = FSamples();
    for (std::size_t at = 0; at < samples.size(); ++at)
        f.pixels[at] = static_cast<std::uint8_t>(samples[at]);
    return f;
}

// Noise, with transparent pixels of every colour where there is alpha: the first pixel and a
// run along the middle row.
Picture NoisyPicture(std::int32_t width, std::int32_t height, int channels, std::size_t padding = 0)
{
    Picture picture(width, height, channels, padding);
    // The seed comes from the size, so each size gets the same noise on every run. For example, 13
    // x 9 with 3 channels gives the seed 13000 + 90 + 3 = 13093.
    std::mt19937 generator(static_cast<std::uint32_t>(width * 1000 + height * 10 + channels));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                picture.view.SetSample(x, y, c, generator() & 0xFF);
    // The first pixel gets a red of 200 under an alpha of 0. Every other pixel of row height / 2
    // also becomes transparent, and that row is row 0 when the height is 1.
    if (channels == 4) {
        picture.view.SetSample(0, 0, 0, 200);
        picture.view.SetSample(0, 0, 3, 0);
        for (std::int32_t x = 0; x < width; x += 2)
            picture.view.SetSample(x, height / 2, 3, 0);
    }
    return picture;
}

// Smooth colours, as lossy compression expects them; where there is alpha, a transparent
// block whose colours must survive too.
Picture SmoothPicture(std::int32_t width, std::int32_t height, int channels)
{
    Picture picture(width, height, channels);
    // Red ramps across the picture and green ramps down it. Blue leans on the diagonal; at 64 x 48
    // it runs from 128 - 23 = 105 to 128 + 31 = 159. Alpha is 0 in the top-left quarter block (16
    // x 12 at 64 x 48) and elsewhere rises from 64 toward 255 across the width.
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            picture.view.SetSample(x, y, 0, static_cast<std::uint32_t>(x * 255 / width));
            picture.view.SetSample(x, y, 1, static_cast<std::uint32_t>(y * 255 / height));
            picture.view.SetSample(x, y, 2, static_cast<std::uint32_t>(128 + (x - y) / 2));
            if (channels == 4)
                picture.view.SetSample(x, y, 3, x < width / 4 && y < height / 4 ? 0u : static_cast<std::uint32_t>(64 + x * 191 / width));
        }
    }
    return picture;
}

// A block libwebp allocated, as our own bytes.
Bytes TakeLibraryBytes(std::uint8_t* block, std::size_t size)
{
    // Copies before freeing, so a caller never holds a pointer into libwebp's memory.
    Bytes bytes(block, block + size);
    WebPFree(block);
    return bytes;
}

// The picture as libwebp's one-call encoders write it; quality below 0 is lossless.
Bytes LibraryEncode(const SampleView& view, int quality)
{
    std::uint8_t* out = nullptr;
    // libwebp's encoders take the stride as an int.
    const int stride = static_cast<int>(view.stride);
    std::size_t size = 0;
    // These one-call writers return a size of 0 when they fail, which gives an empty vector that
    // the callers' ASSERT_FALSE(file.empty()) catches.
    if (quality < 0)
        size = view.channels == 4 ? WebPEncodeLosslessRGBA(view.data, view.width, view.height, stride, &out)
                                  : WebPEncodeLosslessRGB(view.data, view.width, view.height, stride, &out);
    else
        size = view.channels == 4 ? WebPEncodeRGBA(view.data, view.width, view.height, stride, static_cast<float>(quality), &out)
                                  : WebPEncodeRGB(view.data, view.width, view.height, stride, static_cast<float>(quality), &out);
    return TakeLibraryBytes(out, size);
}

// libwebp's own reading of a file, as samples.
std::vector<std::uint32_t> LibraryDecode(const Bytes& file, int channels)
{
    // libwebp fills these sizes in; the file's own sizes decide how many bytes the block holds.
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = channels == 4 ? WebPDecodeRGBA(file.data(), file.size(), &width, &height)
                                         : WebPDecodeRGB(file.data(), file.size(), &width, &height);
    // An unreadable file gives an empty vector, so a comparison with a picture fails instead of
    // reading a null block.
    if (pixels == nullptr)
        return {};
    // The simple decoders return tightly packed rows, so the block is width * height * channels
    // bytes long. For 13 x 9 RGB that is 351 bytes.
    const Bytes bytes = TakeLibraryBytes(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    return {bytes.begin(), bytes.end()};
}

// Two frames of different colours, as libwebpmux's animation encoder writes them.
Bytes LibraryAnimation()
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // A 4 x 3 canvas, which is the width and height the header test expects an animation to
    // report.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(4, 3, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    for (int frame = 0; frame < 2; ++frame) {
        Picture picture(4, 3, 3);
        // Each frame is one flat colour, 0x20 and then 0xE0, so the two frames differ and both
        // must be kept as frames.
        std::memset(picture.pixels.data(), frame == 0 ? 0x20 : 0xE0, picture.pixels.size());
        WebPPicture input;
        WebPPictureInit(&input);
        input.width = 4;
        input.height = 3;
        input.use_argb = 1;
        WebPPictureImportRGB(&input, picture.view.data, static_cast<int>(picture.view.stride));
        // The frames start at 0 ms and 100 ms.
        WebPAnimEncoderAdd(encoder, &input, frame * 100, &config);
        WebPPictureFree(&input);
    }
    // A null frame ends the animation. Its timestamp of 200 gives the last frame its 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    WebPAnimEncoderDelete(encoder);
    // Copied out before WebPDataClear releases the assembled block.
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

// A file with chunks set by libwebpmux itself, as other writers make them.
Bytes LibraryMux(const Bytes& image, const Bytes& exif, const std::string& xmp)
{
    WebPMux* mux = WebPMuxNew();
    const WebPData bitstream{image.data(), image.size()};
    // A copy_data of 1 makes the mux keep its own copies, so `image`, `exif` and `xmp` need only
    // live through this call.
    WebPMuxSetImage(mux, &bitstream, 1);
    const WebPData exifData{exif.data(), exif.size()};
    WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
    const WebPData xmpData{reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()};
    // Chunk ids are four bytes, so XMP's id ends in a space.
    WebPMuxSetChunk(mux, "XMP ", &xmpData, 1);
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPMuxAssemble(mux, &assembled);
    WebPMuxDelete(mux);
    Bytes bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
}

// Our encoder's file, or nothing.
Bytes Encode(const SampleView& view, int quality, const ImageMetadata& metadata = {})
{
    // Whatever EncodeWebp hands back in `file` is copied into the vector below, `size` bytes long.
    MallocBytes file;
    std::size_t size = 0;
    std::string reason;
    const WebpResult result = EncodeWebp(view, WebpOptions{quality}, metadata, file, size, reason);
    // EXPECT, not ASSERT, because an ASSERT cannot return from a function that returns a value. A
    // failure still marks the test and gives back an empty file.
    EXPECT_EQ(result, WebpResult::Ok) << reason;
    if (result != WebpResult::Ok)
        return {};
    return {file.get(), file.get() + size};
}

// Keeps the first `size` bytes; `size` must not exceed the file's length.
Bytes Cut(const Bytes& file, std::size_t size)
{
    return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)};
}

// Takes the file by value and changes one byte of the copy. at() throws if the offset is past the
// end.
Bytes WithByte(Bytes file, std::size_t at, std::uint8_t value)
{
    file.at(at) = value;
    return file;
}

// Callers pass std::string literals ending in s, so embedded zero bytes stay in the text instead
// of ending it.
Bytes Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace

// Files from libwebp's one-call writers must give the same header facts and the same samples
// through the codec as through libwebp's own decoder.
TEST(WebpCodec, ReadsWhatLibwebpWritesAsLibwebpReadsIt)
{
    struct Case
    {
        const char* name;
        Picture source;
        int quality;  // of libwebp's writer; below 0 lossless
        // The noisy RGBA picture has transparent pixels, and libwebp's writer may change their
        // colour, so only opaque lossless cases are checked against the source.
        bool exact;   // lossless and opaque: the source itself comes back
    };
    const Case cases[] = {
        {"lossless RGB", NoisyPicture(13, 9, 3), -1, true},
        {"lossless RGBA", NoisyPicture(13, 9, 4), -1, false},
        {"lossy RGB", SmoothPicture(29, 17, 3), 80, false},
        {"lossy RGBA", SmoothPicture(29, 17, 4), 80, false},
        {"lossless F", FPicture(), -1, true},
        {"lossless RGB, padded rows", NoisyPicture(5, 7, 3, 3), -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `c.source` is const, so its view only serves as input to the library's writer.
        const Bytes file = LibraryEncode(c.source.view, c.quality);
        ASSERT_FALSE(file.empty());

        WebpInfo info;
        std::string reason;
        ASSERT_EQ(ReadWebpInfo(file, info, reason), WebpResult::Ok) << reason;
        EXPECT_EQ(info.width, static_cast<std::uint32_t>(c.source.view.width));
        EXPECT_EQ(info.height, static_cast<std::uint32_t>(c.source.view.height));
        // The one-call writers never add metadata chunks, so whether a file has alpha follows the
        // source's channel count alone.
        EXPECT_EQ(info.hasAlpha, c.source.view.channels == 4);
        EXPECT_EQ(info.lossless, c.quality < 0);
        EXPECT_FALSE(info.animated);

        CSampleImage image;
        ImageMetadata metadata;
        ASSERT_EQ(DecodeWebp(file, image, metadata, reason), WebpResult::Ok) << reason;
        const SampleView& view = image.View();
        EXPECT_EQ(view.width, c.source.view.width);
        EXPECT_EQ(view.height, c.source.view.height);
        EXPECT_EQ(view.channels, c.source.view.channels);
        EXPECT_EQ(view.depth, 8);
        // This is the main check. Lossy files have no source to match, only libwebp's own reading.
        EXPECT_EQ(AllSamples(view), LibraryDecode(file, c.source.view.channels));
        if (c.exact) {
            EXPECT_EQ(AllSamples(view), AllSamples(c.source.view));
        }
        // The one-call writers write no ICC, EXIF or XMP, so nothing may appear.
        EXPECT_TRUE(metadata.Empty());
    }
}

TEST(WebpCodec, WritesLosslessThatReadsBackExactlyAtEverySize)
{
    // An ASSERT ends the size, not the test.
    const auto roundTrip = [](const Picture& source) {
        const Bytes file = Encode(source.view, -1);
        WebpInfo info;
        std::string reason;
        ASSERT_EQ(ReadWebpInfo(file, info, reason), WebpResult::Ok) << reason;
        EXPECT_TRUE(info.lossless);
        CSampleImage back;
        ImageMetadata metadata;
        ASSERT_EQ(DecodeWebp(file, back, metadata, reason), WebpResult::Ok) << reason;
        EXPECT_EQ(back.View().width, source.view.width);
        EXPECT_EQ(back.View().height, source.view.height);
        EXPECT_EQ(back.View().channels, source.view.channels);
        // Transparent pixels keep their colour too.
        EXPECT_EQ(AllSamples(back.View()), AllSamples(source.view));
    };
    {
        SCOPED_TRACE("F");
        roundTrip(FPicture());
    }
    // Covers 2 channel counts, 11 widths, 11 heights and 2 paddings, which is 484 round trips
    // besides F. Padding 5 checks that the writer steps by the stride and not by the row length.
    for (const int channels : {3, 4}) {
        for (int width = 1; width <= 11; ++width) {
            for (int height = 1; height <= 11; ++height) {
                for (const std::size_t padding : {0, 5}) {
                    SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(width) + " x " + std::to_string(height) +
                                 ", padding " + std::to_string(padding));
                    roundTrip(NoisyPicture(width, height, channels, padding));
                }
            }
        }
    }
}

TEST(WebpCodec, WritesLossyCloseToTheSourceWithAlphaExact)
{
    struct Case
    {
        int channels;
        int quality;
        // Averaged over the three colour samples of every pixel. At 64 x 48 that is 9216 samples,
        // so a bound of 2.0 allows a total of 18432.
        double meanError;     // at most, per colour sample
        std::uint32_t worst;  // at most, of any colour sample
    };
    // The quality 50 case gets wider bounds, since a lower quality throws more away.
    const Case cases[] = {
        {3, 90, 2.0, 16},
        {4, 90, 2.0, 16},
        {4, 50, 4.0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, quality " + std::to_string(c.quality));
        // A smooth picture, because noise would make lossy errors too large for fixed bounds.
        const Picture source = SmoothPicture(64, 48, c.channels);
        const Bytes file = Encode(source.view, c.quality);
        WebpInfo info;
        std::string reason;
        ASSERT_EQ(ReadWebpInfo(file, info, reason), WebpResult::Ok) << reason;
        EXPECT_FALSE(info.lossless);
        CSampleImage back;
        ImageMetadata metadata;
        ASSERT_EQ(DecodeWebp(file, back, metadata, reason), WebpResult::Ok) << reason;
        const SampleView& view = back.View();
        ASSERT_EQ(view.channels, c.channels);
        ASSERT_EQ(view.width, source.view.width);
        ASSERT_EQ(view.height, source.view.height);
        // Only the colour samples feed the error. Alpha must come back exactly, even in a lossy
        // file.
        double error = 0;
        std::uint32_t worst = 0;
        for (std::int32_t y = 0; y < view.height; ++y) {
            for (std::int32_t x = 0; x < view.width; ++x) {
                // The colour under the transparent block counts as much as any other.
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint32_t a = view.Sample(x, y, ch);
                    const std::uint32_t b = source.view.Sample(x, y, ch);
                    const std::uint32_t difference = a > b ? a - b : b - a;
                    error += difference;
                    worst = std::max(worst, difference);
                }
                if (c.channels == 4) {
                    EXPECT_EQ(view.Sample(x, y, 3), source.view.Sample(x, y, 3)) << x << ", " << y;
                }
            }
        }
        // This divides by the number of colour samples, not pixels.
        EXPECT_LE(error / (3.0 * view.width * view.height), c.meanError);
        EXPECT_LE(worst, c.worst);

    }
}

TEST(WebpCodec, KeepsTheMetadataChunks)
{
    // The ICC and EXIF payloads here are only opaque bytes to carry through. Each must come back
    // byte for byte.
    const Bytes icc = {0, 0, 1, 0, 'a', 'p', 'p', 'l', 2, 16, 0, 0, 'm', 'n', 't', 'r', 'R', 'G', 'B', ' '};
    // The EXIF is 25 bytes long. RIFF pads odd chunks to an even length, so the reader must drop
    // the pad byte and not return 26 bytes.
    const Bytes exif = {'I', 'I', '*', 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    struct Case
    {
        const char* name;
        int channels;
        int quality;
        Bytes icc;
        Bytes exif;
        std::string xmp;
    };
    // Each metadata kind also appears alone, so one chunk missing must not disturb the others or
    // the picture.
    const Case cases[] = {
        {"all three, lossless RGB", 3, -1, icc, exif, xmp},
        {"all three, lossless RGBA", 4, -1, icc, exif, xmp},
        {"all three, lossy RGBA", 4, 75, icc, exif, xmp},
        {"ICC alone", 3, -1, icc, {}, ""},
        {"EXIF alone, odd length", 3, 75, {}, exif, ""},
        {"XMP alone", 4, -1, {}, {}, xmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMetadata written;
        written.icc = c.icc;
        written.exif = c.exif;
        written.xmp = c.xmp;
        const Picture source = NoisyPicture(6, 4, c.channels);
        const Bytes file = Encode(source.view, c.quality, written);
        CSampleImage back;
        ImageMetadata read;
        std::string reason;
        ASSERT_EQ(DecodeWebp(file, back, read, reason), WebpResult::Ok) << reason;
        EXPECT_EQ(read.icc, c.icc);
        EXPECT_EQ(read.exif, c.exif);
        EXPECT_EQ(read.xmp, c.xmp);
        EXPECT_EQ(back.View().channels, c.channels);
        if (c.quality < 0) {
            EXPECT_EQ(AllSamples(back.View()), AllSamples(source.view));
        }
        // libwebp finds the chunks where it looks for them: the pixels read as it reads them.
        EXPECT_EQ(AllSamples(back.View()), LibraryDecode(file, c.channels));
    }
}

// Some writers store EXIF with a six-byte "Exif" and two-zero prefix. The decoder returns only
// what follows it, here the 10 TIFF bytes.
TEST(WebpCodec, DropsTheExifHeaderSomeWritersKeep)
{
    const Bytes tiff = {'M', 'M', 0, '*', 0, 0, 0, 8, 0, 0};
    Bytes withHeader = {'E', 'x', 'i', 'f', 0, 0};
    withHeader.insert(withHeader.end(), tiff.begin(), tiff.end());
    // The file is put together by libwebpmux and not by our encoder, so it is the reader alone
    // that is under test.
    const Bytes file = LibraryMux(LibraryEncode(FPicture().view, -1), withHeader, "<x/>");
    CSampleImage image;
    ImageMetadata metadata;
    std::string reason;
    ASSERT_EQ(DecodeWebp(file, image, metadata, reason), WebpResult::Ok) << reason;
    EXPECT_EQ(metadata.exif, tiff);
    EXPECT_EQ(metadata.xmp, "<x/>");
    // LibraryMux sets no ICC chunk, so none may be reported.
    EXPECT_TRUE(metadata.icc.empty());
    EXPECT_EQ(AllSamples(image.View()), FSamples());
}

// A refusal names what is wrong, leaves no picture and the metadata as it was.
TEST(WebpCodec, RefusesWhatItCannotReadWithAReason)
{
    // Ahead of the table, the tests build the files they damage: a 13 x 9 lossless file, a lossy
    // one with alpha, and an extended one with a VP8X chunk from our encoder's ICC.
    const Bytes lossless = LibraryEncode(NoisyPicture(13, 9, 3).view, -1);
    const Bytes lossyAlpha = LibraryEncode(SmoothPicture(29, 17, 4).view, 80);
    ImageMetadata withIcc;
    withIcc.icc = {1, 2, 3, 4};
    const Bytes extended = Encode(FPicture().view, -1, withIcc);
    // RIFF, VP8X and a canvas of 65536 x 65535 (its bytes hold one less), and nothing after:
    // the RIFF size says the file ends there, or that more follows.
    const Bytes vp8xAlone = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                             0,   0,   0,   0,   0xFF, 0xFF, 0, 0xFE, 0xFF, 0};
    // Raising the RIFF size from 22 to 122 makes the same 30 bytes a file 100 bytes short: 8 + 122
    // = 130.
    const Bytes vp8xCut = WithByte(vp8xAlone, 4, 122);
    // Each expected reason is the codec's exact wording, so any change to a message shows up here.
    const std::string shortData = "the file ends too early (VP8_STATUS_NOT_ENOUGH_DATA)";
    const std::string broken = "the bitstream is broken (VP8_STATUS_BITSTREAM_ERROR)";
    struct Case
    {
        const char* name;
        Bytes file;
        std::uint64_t maxPixels;
        WebpResult result;
        std::string reason;
    };
    // Below 12 bytes the RIFF and WEBP signature is incomplete, so the file is not WebP. From 12
    // bytes on, a cut file is a damaged WebP. Offset 20 is the first byte after the chunk header,
    // the VP8L signature. Byte 24 holds the VP8L version bits in its top three. A RIFF size of 4
    // leaves room for "WEBP" and no chunk. 13 x 9 is 117 pixels, so a limit of 116 refuses it and
    // 117 reads it. An animation is refused as unsupported before its size meets the limit of 11.
    const Case cases[] = {
        {"empty", {}, 0, WebpResult::NotWebp, "no RIFF/WEBP signature"},
        {"PNG signature", Text("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s), 0, WebpResult::NotWebp, "no RIFF/WEBP signature"},
        {"RIFF of WAVE", Text("RIFF\x24\0\0\0WAVEfmt "s), 0, WebpResult::NotWebp, "no RIFF/WEBP signature"},
        {"signature cut", Cut(lossless, 11), 0, WebpResult::NotWebp, "no RIFF/WEBP signature"},
        {"an animation", LibraryAnimation(), 0, WebpResult::Unsupported, "an animation; only single pictures are read"},
        {"cut after the signature", Cut(lossless, 12), 0, WebpResult::Damaged, shortData},
        {"cut in the VP8L header", Cut(lossless, 22), 0, WebpResult::Damaged, shortData},
        {"cut in the middle", Cut(lossless, lossless.size() / 2), 0, WebpResult::Damaged, shortData},
        {"short by a byte", Cut(lossless, lossless.size() - 1), 0, WebpResult::Damaged, shortData},
        {"lossy with alpha, cut in ALPH", Cut(lossyAlpha, 40), 0, WebpResult::Damaged, shortData},
        {"lossy with alpha, short by a byte", Cut(lossyAlpha, lossyAlpha.size() - 1), 0, WebpResult::Damaged, shortData},
        {"VP8X, cut after its chunk", Cut(extended, 30), 0, WebpResult::Damaged, shortData},
        {"VP8X alone claiming 65536 x 65535", vp8xAlone, 0, WebpResult::Damaged, "the container's chunks are broken"},
        {"VP8X claiming 65536 x 65535, cut after it", vp8xCut, 0, WebpResult::Damaged, shortData},
        {"VP8X canvas wider than the picture", WithByte(extended, 24, 3), 0, WebpResult::Damaged, broken},
        {"VP8L signature byte", WithByte(lossless, 20, 0x2E), 0, WebpResult::Damaged, broken},
        {"VP8L version bits", WithByte(lossless, 24, static_cast<std::uint8_t>(lossless[24] | 0xE0)), 0, WebpResult::Damaged, broken},
        {"RIFF size below one chunk", WithByte(WithByte(lossless, 4, 4), 5, 0), 0, WebpResult::Damaged, broken},
        {"13 x 9 above the limit", lossless, 116, WebpResult::TooLarge, "13 x 9"},
        {"13 x 9 at the limit", lossless, 117, WebpResult::Ok, ""},
        {"an animation above the limit", LibraryAnimation(), 11, WebpResult::Unsupported, "an animation; only single pictures are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleImage image;
        ImageMetadata metadata;
        // These values start non-empty so the test can tell a value left alone from one cleared or
        // overwritten.
        metadata.xmp = "before";
        std::string reason = "stale";
        EXPECT_EQ(DecodeWebp(c.file, image, metadata, reason, c.maxPixels), c.result);
        EXPECT_EQ(reason, c.reason);
        // A refusal leaves no picture, and any Ok leaves one.
        EXPECT_EQ(image.Empty(), c.result != WebpResult::Ok);
        // An Ok read replaces the metadata, and these files have no XMP, so it becomes empty. A
        // refusal leaves "before" alone.
        EXPECT_EQ(metadata.xmp, c.result == WebpResult::Ok ? "" : "before");
        // Every refusal has a message, and only Ok has none.
        EXPECT_EQ(WebpMessage(c.result) == nullptr, c.result == WebpResult::Ok);
    }
}

// Reading headers accepts an animation, which decoding refuses, and reports it as animated with
// its canvas size.
TEST(WebpCodec, ReadsTheHeadersOfAnAnimationAndRefusesBrokenOnes)
{
    struct Case
    {
        const char* name;
        Bytes file;
        WebpResult result;
        WebpInfo info;
    };
    const Case cases[] = {
        {"an animation", LibraryAnimation(), WebpResult::Ok, {4, 3, false, true, false}},
        {"not WebP", Text("RIFF\x24\0\0\0WAVEfmt "s), WebpResult::NotWebp, {}},
        {"cut after the signature", Cut(LibraryEncode(FPicture().view, -1), 12), WebpResult::Damaged, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebpInfo info;
        // A width of 99 is set first; both failing cases must give back 0, so a failed read resets
        // the info and does not leave it as it was.
        info.width = 99;
        std::string reason;
        EXPECT_EQ(ReadWebpInfo(c.file, info, reason), c.result);
        // The reason is empty exactly when the read succeeds.
        EXPECT_EQ(reason.empty(), c.result == WebpResult::Ok);
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(info.height, c.info.height);
        EXPECT_EQ(info.hasAlpha, c.info.hasAlpha);
        EXPECT_EQ(info.animated, c.info.animated);
        EXPECT_EQ(info.lossless, c.info.lossless);
    }
}

// Each refusal is CannotEncode with its own reason.
TEST(WebpCodec, RefusesToWriteWhatWebpCannotHold)
{
    // 131072 bytes, enough for the widest view here: 16384 pixels of 3 bytes is 49152.
    std::vector<std::uint8_t> pixels(16384 * 8, 0x40);
    struct Case
    {
        const char* name;
        SampleView view;
        int quality;
        const char* reason;
    };
    // SampleView fields go in the order data, width, height, channels, bits, stride. A stride of 5
    // is below the 6 bytes of a 2-pixel RGB row, so the rows would overlap.
    const Case cases[] = {
        {"grey", {pixels.data(), 2, 2, 1, 8, 2}, -1, "WebP holds 8-bit RGB or RGBA, not 1 channel of 8 bits"},
        {"grey and alpha", {pixels.data(), 2, 2, 2, 8, 4}, -1, "WebP holds 8-bit RGB or RGBA, not 2 channels of 8 bits"},
        {"16-bit RGB", {pixels.data(), 2, 2, 3, 16, 12}, -1, "WebP holds 8-bit RGB or RGBA, not 3 channels of 16 bits"},
        {"16-bit RGBA", {pixels.data(), 2, 2, 4, 16, 16}, 80, "WebP holds 8-bit RGB or RGBA, not 4 channels of 16 bits"},
        {"no pixels", {nullptr, 2, 2, 3, 8, 6}, -1, "no picture to write"},
        {"rows overlapping", {pixels.data(), 2, 2, 3, 8, 5}, -1, "no picture to write"},
        {"16384 wide", {pixels.data(), 16384, 1, 3, 8, 16384 * 3}, -1, "16384 x 1 is beyond WebP's 16383 pixels a side"},
        {"quality 101", {pixels.data(), 2, 2, 3, 8, 6}, 101, "a quality above 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts holding a 1-byte block and a size of 1, so the checks below show that
        // a refusal resets both.
        MallocBytes file(static_cast<std::uint8_t*>(std::malloc(1)));
        std::size_t size = 1;
        std::string reason;
        EXPECT_EQ(EncodeWebp(c.view, WebpOptions{c.quality}, ImageMetadata{}, file, size, reason), WebpResult::CannotEncode);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(file.get(), nullptr);
        EXPECT_EQ(size, 0u);
    }
}
