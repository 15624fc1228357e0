// The batch tool's TIFF codec, against files libtiff itself writes at test time: every layout
// of samples in strips and tiles, planes contiguous and separate, both byte orders and the
// common compressions; the photometric interpretations it converts; what it writes reads back
// the same, through itself and through libtiff's own RGBA reader; metadata both ways; refusals
// with their reasons.
#include "tools/impulse/TiffCodec.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::uint32_t>;

// Every sample, top row first.
Samples SamplesOf(const SampleView& view)
{
    // Channels vary fastest, then x, then y. This is the order in which PackRow indexes `stored`
    // and ViewOf consumes samples, so a decoded image compares with what was written by plain
    // vector equality.
    Samples samples;
    for (std::int32_t y = 0; y < view.height; ++y)
        for (std::int32_t x = 0; x < view.width; ++x)
            for (int c = 0; c < view.channels; ++c)
                samples.push_back(view.Sample(x, y, c));
    return samples;
}

// The fixed seed makes each call reproducible: the associated-alpha case builds its stored and its
// expected samples from two calls with seed 1 and gets the same 40 values. With a max such as 0xFF
// or 0xFFFF, the mask keeps every sample in range. `count` must be at least 1, since the first and
// last samples are always overwritten.
Samples RandomSamples(std::size_t count, std::uint32_t max, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Samples samples(count);
    for (auto& sample : samples)
        sample = generator() & max;
    // The ends of the range, where an inversion or a byte swap would show.
    samples.front() = 0;
    // The last sample is set to `max` itself, so a 16-bit picture always holds 65535 and an 8-bit
    // one 255.
    samples.back() = max;
    return samples;
}

// Only wraps the vector's storage as a span for the codec's functions; the span is valid only
// while `bytes` lives and is not resized.
std::span<const std::uint8_t> Span(const Bytes& bytes)
{
    return {bytes.data(), bytes.size()};
}

// Every helper writes into this one folder, under a few fixed names, so each call that writes a
// file replaces the file the previous call wrote.
const TempDir& Folder()
{
    // A function-local static: created on the first call and shared by every test in the run.
    static const TempDir folder;
    return folder;
}

// libtiff's words in the tests' own files, shown when a check fails.
int Collect(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    // vsnprintf truncates any message longer than the buffer, so a very long libtiff message is
    // cut to 399 characters.
    char text[400];
    std::vsnprintf(text, sizeof text, format, arguments);
    // A null module becomes an empty prefix. Messages accumulate, one per line, so a failing check
    // shows everything libtiff said about that file.
    static_cast<std::string*>(user)->append(module != nullptr ? module : "").append(": ").append(text).append("\n");
    return 1;
}

struct Closer
{
    // The deleter lets the unique_ptr close the TIFF when its owner goes out of scope.
    // WriteWithLibtiff depends on this so that the file is complete before it is read back.
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// A file libtiff opens itself, on a path of the test folder.
struct LibtiffFile
{
    // Every error and warning libtiff reports on this file, streamed after any failing EXPECT that
    // mentions it.
    std::string said;
    std::unique_ptr<TIFF, Closer> tif;

    // On failure `tif` stays null and `said` holds libtiff's reason; callers check `tif` before
    // using it.
    LibtiffFile(const std::string& path, const char* mode)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // The handlers keep the address of `said`, so the object must stay where it was built.
        // OpenWithLibtiff returns a prvalue, which C++17 constructs directly in the caller's
        // variable.
        TIFFOpenOptionsSetErrorHandlerExtR(options, Collect, &said);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Collect, &said);
        tif.reset(TIFFOpenExt(path.c_str(), mode, options));
        // The options are released as soon as the open returns, while the TIFF they opened is
        // still used afterwards.
        TIFFOpenOptionsFree(options);
    }
};

// What libtiff is to write: the layout, as its tags say it, and how the samples are laid out.
struct Written
{
    // 37 x 21 fits neither the 16-pixel tiles nor the 4-row strips evenly: the last tile column is
    // 5 pixels wide (37 = 2 x 16 + 5), and the last strip holds 1 row (21 = 5 x 4 + 1).
    std::uint32_t width = 37;
    std::uint32_t height = 21;
    // By default: 8-bit RGB, uncompressed, in contiguous strips, little-endian, one page.
    int samples = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int predictor = PREDICTOR_NONE;
    bool tiled = false;
    std::uint32_t tileWidth = 16;
    std::uint32_t tileHeight = 16;
    bool stub = false;  // every tile one raw byte, left to the decoder to find short
    bool separate = false;
    bool bigEndian = false;
    int extra = EXTRASAMPLE_UNASSALPHA;  // the type of a sample beyond the colours; -1: no ExtraSamples tag
    int format = SAMPLEFORMAT_UINT;
    // With the default height of 21 this gives six strips: five of 4 rows and one of 1 row.
    std::uint32_t rowsPerStrip = 4;
    // Each page gets the same tags and the same samples.
    int pages = 1;
    std::vector<std::uint16_t> colourMap;  // red, green, blue, each 1 << bits entries
    std::function<void(TIFF*)> tags;       // more tags, set after the layout's
};

// The samples a photometric interpretation needs for colour. Whatever is beyond them is an extra
// sample: 2 MinIsBlack samples leave 1 extra, 5 RGB samples leave 2, and CMYK's 4 leave none.
// Palette and the grey kinds fall to the default of 1.
int ColoursOf(int photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    default: return 1;
    }
}

// `count` pixels of row `y` from `x`, all samples or `plane`'s only, packed as TIFF packs them.
void PackRow(const Written& w, const Samples& stored, std::uint32_t y, std::uint32_t x, std::uint32_t count, int plane, std::uint8_t* out)
{
    // A negative plane means contiguous samples, all of each pixel in turn; otherwise only sample
    // `plane` of each pixel goes out, as one plane of a separate layout.
    const int perPixel = plane < 0 ? w.samples : 1;
    std::size_t bit = 0;
    // `bit` restarts at 0 on every call, so each row begins on a byte boundary, as TIFF rows do.
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int s = 0; s < perPixel; ++s, bit += static_cast<std::size_t>(w.bits)) {
            const int c = plane < 0 ? s : plane;
            // Pixel (x + i, y) of the whole picture, channel c. For width 37 with 3 samples, pixel
            // (5, 2) channel 1 is at (2 x 37 + 5) x 3 + 1 = 238.
            const std::uint32_t value = stored[(std::size_t{y} * w.width + x + i) * static_cast<std::size_t>(w.samples) + static_cast<std::size_t>(c)];
            // 16- and 32-bit samples are copied in the machine's byte order, the order libtiff's
            // encoded writes take; libtiff converts them itself when the file is big-endian.
            if (w.bits == 16) {
                const auto wide = static_cast<std::uint16_t>(value);
                std::memcpy(out + bit / 8, &wide, 2);
            } else if (w.bits == 32) {
                std::memcpy(out + bit / 8, &value, 4);
            } else if (w.bits == 8) {
                out[bit / 8] = static_cast<std::uint8_t>(value);
            } else {
                // Most significant bit first, across bytes where the depth makes samples straddle them.
                for (int k = 0; k < w.bits; ++k) {
                    const std::size_t at = bit + static_cast<std::size_t>(k);
                    // Bits are only ORed in, so `out` must start zeroed; the strip and tile
                    // buffers here are value-initialised. For 4 bits, the value 0xB at bit 4 sets
                    // 0x08, 0x02 and 0x01, making the low nibble of byte 0 equal 0xB.
                    if ((value >> (w.bits - 1 - k) & 1) != 0)
                        out[at / 8] = static_cast<std::uint8_t>(out[at / 8] | 0x80u >> (at % 8));
                }
            }
        }
    }
}

// The file libtiff writes of these samples: every pixel's stored samples, row after row.
Bytes WriteWithLibtiff(const Written& w, const Samples& stored)
{
    // A fixed name: each call overwrites the file of the one before, and the bytes are read back
    // before returning.
    const std::string path = Folder().Path("written.tif");
    {
        // The inner block closes the file through Closer before ReadAll reads it. The "b" and "l"
        // in the mode force the byte order regardless of the machine.
        LibtiffFile file(path, w.bigEndian ? "wb" : "wl");
        TIFF* tif = file.tif.get();
        // On a failed open the test records the failure and returns an empty file, which the
        // decoder then refuses.
        EXPECT_NE(tif, nullptr) << file.said;
        if (tif == nullptr)
            return {};
        // In separate planes, each sample is written as a plane of its own, one after another;
        // contiguous samples take one pass.
        const int planes = w.separate ? w.samples : 1;
        const int extras = w.samples - ColoursOf(w.photometric);
        // TIFFWriteDirectory at the end of each pass closes one page, and the next pass sets every
        // tag again for the next page.
        for (int page = 0; page < w.pages; ++page) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w.width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, w.height);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, w.samples);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, w.bits);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, w.format);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, w.compression);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, w.photometric);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, w.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
            // No Predictor tag at all unless one is asked for, so the default files carry none.
            if (w.predictor != PREDICTOR_NONE)
                TIFFSetField(tif, TIFFTAG_PREDICTOR, w.predictor);
            // With `extra` at -1, no ExtraSamples tag is written even though there are more
            // samples than colours; one case depends on this to make an undescribed second sample.
            // Every extra sample gets the same type.
            if (extras > 0 && w.extra >= 0) {
                const std::vector<std::uint16_t> types(static_cast<std::size_t>(extras), static_cast<std::uint16_t>(w.extra));
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extras, types.data());
            }
            // The map holds three arrays of 1 << bits entries, at offsets 0, entries and 2 x
            // entries. At 4 bits that is 16 entries each, 48 values in all, so `colourMap` must
            // hold at least that many.
            if (w.photometric == PHOTOMETRIC_PALETTE) {
                const std::size_t entries = std::size_t{1} << w.bits;
                TIFFSetField(tif, TIFFTAG_COLORMAP, w.colourMap.data(), w.colourMap.data() + entries, w.colourMap.data() + 2 * entries);
            }
            if (w.compression == COMPRESSION_JPEG) {
                TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
                // libtiff's JPEG codec then takes RGB samples and converts them to YCbCr itself,
                // so the stored samples stay RGB in every case.
                if (w.photometric == PHOTOMETRIC_YCBCR)
                    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            }
            if (w.tiled) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, w.tileWidth);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, w.tileHeight);
            } else {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, w.rowsPerStrip);
            }
            // Runs last, so its tags come after, and may replace, any set for the layout.
            if (w.tags)
                w.tags(tif);

            // A stub file gets one raw zero byte per tile, written without encoding, and no real
            // data, because the loop below is skipped. The tile count comes from the tags just
            // set: a 1 x 1 picture in 16384-pixel tiles has one tile.
            std::uint8_t zero = 0;
            for (std::uint32_t tile = 0; w.stub && tile < TIFFNumberOfTiles(tif); ++tile)
                EXPECT_EQ(TIFFWriteRawTile(tif, tile, &zero, 1), 1) << file.said;
            for (int plane = 0; plane < planes && !w.stub; ++plane) {
                const int packed = w.separate ? plane : -1;
                if (w.tiled) {
                    // Every tile is encoded at full size, even at the picture's edge. The row and
                    // width limits below leave the part beyond the picture zero: at width 37 in
                    // 16-pixel tiles, the tile at x = 32 packs 5 pixels per row.
                    const auto tileBytes = static_cast<std::size_t>(TIFFTileSize(tif));
                    const auto rowBytes = static_cast<std::size_t>(TIFFTileRowSize(tif));
                    for (std::uint32_t y = 0; y < w.height; y += w.tileHeight) {
                        for (std::uint32_t x = 0; x < w.width; x += w.tileWidth) {
                            std::vector<std::uint8_t> tile(tileBytes);
                            for (std::uint32_t r = 0; r < w.tileHeight && y + r < w.height; ++r)
                                PackRow(w, stored, y + r, x, std::min(w.tileWidth, w.width - x), packed, tile.data() + r * rowBytes);
                            // libtiff maps the tile's top-left pixel and the plane to the tile's
                            // index, so the order of the loops need not match the file's order.
                            const auto index = TIFFComputeTile(tif, x, y, 0, static_cast<std::uint16_t>(plane));
                            // A negative return means libtiff refused the tile; `said` holds the
                            // reason.
                            EXPECT_GE(TIFFWriteEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tileBytes)), 0) << file.said;
                        }
                    }
                } else {
                    // In separate planes this is one plane's row: 37 bytes for 37 8-bit pixels,
                    // against 111 bytes when contiguous RGB.
                    const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize(tif));
                    for (std::uint32_t y = 0; y < w.height; y += w.rowsPerStrip) {
                        // The last strip is shorter: at a height of 21 with 4 rows per strip, the
                        // strip at y = 20 has 1 row.
                        const std::uint32_t rows = std::min(w.rowsPerStrip, w.height - y);
                        std::vector<std::uint8_t> strip(rows * rowBytes);
                        for (std::uint32_t r = 0; r < rows; ++r)
                            PackRow(w, stored, y + r, 0, w.width, packed, strip.data() + r * rowBytes);
                        const auto index = TIFFComputeStrip(tif, y, static_cast<std::uint16_t>(plane));
                        EXPECT_GE(TIFFWriteEncodedStrip(tif, index, strip.data(), static_cast<tmsize_t>(strip.size())), 0) << file.said;
                    }
                }
            }
            // Each page must end in its own directory; the multi-page cases count these
            // directories.
            EXPECT_TRUE(TIFFWriteDirectory(tif)) << file.said;
        }
    }
    return ReadAll(path);
}

// The file, opened by libtiff from the test folder.
LibtiffFile OpenWithLibtiff(const Bytes& file)
{
    // A fixed name, rewritten by each call. A caller that still holds the previous file open must
    // close it first, as WritesFilesLibtiffReadsAsTheyAreMeant does before calling RgbByLibtiff.
    const std::string path = Folder().Path("read.tif");
    WriteAll(path, file);
    return LibtiffFile(path, "r");
}

// Red, green and blue of every pixel as libtiff's own RGBA reader gives them, top row first.
Samples RgbByLibtiff(const Bytes& file, std::uint32_t width, std::uint32_t height)
{
    LibtiffFile opened = OpenWithLibtiff(file);
    EXPECT_NE(opened.tif, nullptr) << opened.said;
    if (!opened.tif)
        return {};
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // The oriented call asks for the top row first, matching SamplesOf. Passing 0 for
    // stop-on-error lets libtiff go on past an error instead of stopping. The raster has one
    // packed 32-bit value per pixel.
    EXPECT_TRUE(TIFFReadRGBAImageOriented(opened.tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) << opened.said;
    Samples rgb;
    for (const std::uint32_t pixel : raster)
        rgb.insert(rgb.end(), {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)});
    return rgb;
}

struct Decoded
{
    // The refusal cases read `result` and `reason`. The image and metadata are checked to stay
    // empty on every refusal.
    TiffResult result = TiffResult::Ok;
    CSampleImage image;
    ImageMetadata metadata;
    std::string reason;
};

// A limit of 0 is what every test that decodes without one uses. In the refusal test, 37 x 21 - 1
// = 776 refuses the 777-pixel picture, and 37 x 21 = 777 lets it read, so the limit includes the
// picture's own count.
Decoded Decode(const Bytes& file, std::uint64_t maxPixels = 0)
{
    Decoded decoded;
    decoded.result = DecodeTiff(Span(file), decoded.image, decoded.metadata, decoded.reason, maxPixels);
    return decoded;
}

// Compression 0 asks the writer for its default; the round-trip tests expect it to come back as
// Adobe Deflate.
Bytes Encode(const SampleView& view, int compression = 0, const ImageMetadata& metadata = {})
{
    MallocBytes file;
    std::size_t size = 0;
    std::string reason;
    EXPECT_EQ(EncodeTiff(view, TiffOptions{compression}, metadata, file, size, reason), TiffResult::Ok) << reason;
    // A failed encode has already been recorded by the EXPECT above; the empty result then lets
    // the caller's decode fail as well.
    return file ? Bytes(file.get(), file.get() + size) : Bytes();
}

// A view of `samples` (channels interleaved, rows packed) that does not own them.
SampleView ViewOf(Samples& samples, std::vector<std::uint8_t>& bytes, std::int32_t width, std::int32_t height, int channels, int depth,
                  std::size_t padding = 0)
{
    // The stride is left at 0 until RowBytes gives the packed row; `padding` bytes go at the end
    // of every row. For 5 pixels of 3 8-bit channels with padding 3, the stride is 18.
    SampleView view{nullptr, width, height, channels, depth, 0};
    view.stride = view.RowBytes() + padding;
    // Every byte, padding included, starts as 0xA5, so padding bytes never read as zero.
    bytes.assign(view.stride * static_cast<std::size_t>(height), 0xA5);
    view.data = bytes.data();
    // Samples are consumed in SamplesOf's order, so reading the view back gives `samples` again.
    std::size_t i = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                view.SetSample(x, y, c, samples[i++]);
    return view;
}

// A red "F" on blue, 3 x 5, as RGB samples: a flip, a shifted row or red and blue swapped show.
Samples FSamples()
{
    // Each '#' becomes red (255, 0, 0) and each '.' blue (0, 0, 255). The shape differs under a
    // flip on either axis, and its rows are not all alike.
    const char* const rows[] = {"###", "#..", "##.", "#..", "#.."};
    Samples samples;
    for (const char* row : rows)
        for (const char* at = row; *at != 0; ++at)
            samples.insert(samples.end(), {*at == '#' ? 255u : 0u, 0u, *at == '#' ? 0u : 255u});
    return samples;
}

// The classic files libtiff writes, patched where libtiff cannot be asked to go wrong.
std::uint32_t Get(const Bytes& file, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    // The file's first byte picks the order: 'I' for least significant first, anything else for
    // most significant first. For 2 bytes in an 'I' file, the result is file[at + 1] << 8 |
    // file[at].
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | file[at + static_cast<std::size_t>(file[0] == 'I' ? bytes - 1 - i : i)];
    return value;
}

void Put(Bytes& file, std::size_t at, int bytes, std::uint32_t value)
{
    // The inverse of Get: byte i of the value, counted from the least significant, goes to
    // position i in an 'I' file and to position bytes - 1 - i otherwise. Put(file, 4, 4, 8) in a
    // big-endian file sets file[7] to 8.
    for (int i = 0; i < bytes; ++i)
        file[at + static_cast<std::size_t>(file[0] == 'I' ? i : bytes - 1 - i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the link to the next directory lies in the directory at `directory`.
std::size_t LinkOf(const Bytes& file, std::size_t directory)
{
    // A classic directory is a 2-byte entry count, then 12 bytes per entry, then the 4-byte offset
    // of the next directory. With 10 entries the link lies at directory + 122.
    return directory + 2 + 12 * std::size_t{Get(file, directory, 2)};
}

// The file with the byte count of strip or tile `index` (tag 279 or 325) halved in its first
// directory: the data still there, but cut short for the decoder.
Bytes WithHalvedByteCount(Bytes file, std::uint16_t tag, std::size_t index)
{
    // In a classic TIFF the first directory's offset is the 4 bytes after the signature.
    const std::size_t directory = Get(file, 4, 4);
    for (std::size_t i = 0; i < Get(file, directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (Get(file, entry, 2) != tag)
            continue;
        // libtiff may store byte counts as SHORT or as LONG; any other type is read as 4 bytes
        // here.
        const int size = Get(file, entry + 2, 2) == TIFF_SHORT ? 2 : 4;
        const std::size_t count = Get(file, entry + 4, 4);
        // Values that fit in 4 bytes lie in the entry itself; larger arrays lie at the offset the
        // entry holds. Six LONG strip counts take 24 bytes and so lie elsewhere, while a single
        // LONG lies inline.
        const std::size_t values = count * static_cast<std::size_t>(size) <= 4 ? entry + 8 : Get(file, entry + 8, 4);
        const std::size_t at = values + index * static_cast<std::size_t>(size);
        // The count is halved in place: the strip's bytes are all still in the file, but the
        // decoder is told of only half of them.
        Put(file, at, size, Get(file, at, size) / 2);
        return file;
    }
    // If the directory has no such tag, the failure is recorded and the file is returned
    // unchanged.
    ADD_FAILURE() << "no tag " << tag;
    return file;
}

// The layouts of samples the reader keeps as they are: grey, grey and alpha, RGB, RGBA, of 8
// and 16 bits.
struct SampleLayout
{
    int channels;
    int bits;
};
// Grey and alpha, and RGB and alpha, are the layouts with an extra sample; several tests find
// alpha as the last channel of the even channel counts.
constexpr SampleLayout kLayouts[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {1, 16}, {2, 16}, {3, 16}, {4, 16}};

}  // namespace

TEST(TiffCodec, ReadsEveryLayoutLibtiffWritesAsItsSamples)
{
    struct Case
    {
        const char* name;
        int compression;
        int predictor;
        bool tiled;
        bool separate;
        bool bigEndian;
    };
    const Case cases[] = {
        {"none, strips", COMPRESSION_NONE, PREDICTOR_NONE, false, false, false},
        {"none, strips, big-endian", COMPRESSION_NONE, PREDICTOR_NONE, false, false, true},
        {"none, strips, separate planes", COMPRESSION_NONE, PREDICTOR_NONE, false, true, false},
        {"none, tiles", COMPRESSION_NONE, PREDICTOR_NONE, true, false, false},
        {"none, tiles, separate planes, big-endian", COMPRESSION_NONE, PREDICTOR_NONE, true, true, true},
        {"LZW, predictor, strips", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, false, false, false},
        {"LZW, strips, separate planes", COMPRESSION_LZW, PREDICTOR_NONE, false, true, false},
        {"LZW, predictor, tiles, separate planes, big-endian", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, true, true, true},
        {"Deflate, predictor, strips, big-endian", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, false, false, true},
        {"Deflate, tiles, separate planes", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, true, true, false},
        {"Deflate under the old tag, predictor, tiles", COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL, true, false, false},
        {"PackBits, strips, separate planes, big-endian", COMPRESSION_PACKBITS, PREDICTOR_NONE, false, true, true},
        {"PackBits, tiles", COMPRESSION_PACKBITS, PREDICTOR_NONE, true, false, false},
        {"Zstandard, predictor, tiles", COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL, true, false, false},
        {"LZMA, strips, separate planes", COMPRESSION_LZMA, PREDICTOR_NONE, false, true, false},
    };
    for (const auto& c : cases) {
        // Each layout is written once with each configured codec, so a missing codec silently
        // drops its cases instead of failing them.
        if (!TIFFIsCODECConfigured(static_cast<std::uint16_t>(c.compression)))
            continue;  // a build of libtiff without it; the reader refuses it as unsupported
        for (const auto& layout : kLayouts) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(layout.channels) + " x " + std::to_string(layout.bits) + " bits");
            Written w;
            w.samples = layout.channels;
            w.bits = layout.bits;
            // One or two channels are grey, with or without alpha; three or four are RGB, with or
            // without alpha. The alpha is written as unassociated by Written's default.
            w.photometric = layout.channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
            w.compression = c.compression;
            w.predictor = c.predictor;
            w.tiled = c.tiled;
            w.separate = c.separate;
            w.bigEndian = c.bigEndian;
            const Samples stored = RandomSamples(std::size_t{w.width} * w.height * static_cast<std::size_t>(w.samples),
                                                 layout.bits == 16 ? 0xFFFF : 0xFF, static_cast<std::uint32_t>(c.compression + layout.channels));
            const Decoded decoded = Decode(WriteWithLibtiff(w, stored));
            ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
            const SampleView& view = decoded.image.View();
            EXPECT_EQ(view.width, 37);
            EXPECT_EQ(view.height, 21);
            EXPECT_EQ(view.channels, layout.channels);
            EXPECT_EQ(view.depth, layout.bits);
            EXPECT_EQ(SamplesOf(view), stored);
            // The reader reports the compression it found: Zstandard and LZMA come back as 0,
            // while every other code comes back as written, the old Deflate tag included.
            EXPECT_EQ(decoded.metadata.tiffCompression, c.compression == COMPRESSION_ZSTD || c.compression == COMPRESSION_LZMA ? 0 : c.compression);
        }
    }
}

TEST(TiffCodec, ReadsJpegAsLibtiffsOwnReaderDoes)
{
    struct Case
    {
        const char* name;
        int photometric;
        int samples;
        bool tiled;
    };
    const Case cases[] = {
        {"YCbCr, strips", PHOTOMETRIC_YCBCR, 3, false},
        {"YCbCr, tiles", PHOTOMETRIC_YCBCR, 3, true},
        {"RGB, strips", PHOTOMETRIC_RGB, 3, false},
        {"grey, strips", PHOTOMETRIC_MINISBLACK, 1, false},
        {"grey, tiles", PHOTOMETRIC_MINISBLACK, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        w.samples = c.samples;
        w.photometric = c.photometric;
        w.compression = COMPRESSION_JPEG;
        w.tiled = c.tiled;
        // JPEG strips must cover a whole number of JPEG blocks, so 16 rows are used here instead
        // of the default 4.
        w.rowsPerStrip = 16;
        // Smooth, as JPEG keeps it.
        Samples stored;
        // A gentle ramp that stays within 8 bits: the largest sample is 20 + 3 x 36 + 2 x 20 + 40
        // x 2 = 248.
        for (std::uint32_t y = 0; y < w.height; ++y)
            for (std::uint32_t x = 0; x < w.width; ++x)
                for (int s = 0; s < c.samples; ++s)
                    stored.push_back(20 + 3 * x + 2 * y + 40 * static_cast<std::uint32_t>(s));
        const Bytes file = WriteWithLibtiff(w, stored);
        const Decoded decoded = Decode(file);
        ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
        const SampleView& view = decoded.image.View();
        ASSERT_EQ(view.channels, c.samples);
        EXPECT_EQ(view.depth, 8);
        EXPECT_EQ(decoded.metadata.tiffCompression, 0);  // lossy: a TIFF output does not keep it
        const Samples samples = SamplesOf(view);
        // Against libtiff's RGBA reader, grey repeated in red, green and blue.
        Samples rgb;
        // Each pixel becomes three values: grey is repeated, and RGB is taken as it is.
        for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(c.samples))
            for (int k = 0; k < 3; ++k)
                rgb.push_back(samples[i + (c.samples == 3 ? static_cast<std::size_t>(k) : 0)]);
        EXPECT_EQ(rgb, RgbByLibtiff(file, w.width, w.height));
        // And near what was written, the right way round: a flip or a swap of colours would be
        // tens off on average.
        double total = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            total += samples[i] > stored[i] ? samples[i] - stored[i] : stored[i] - samples[i];
        // The mean absolute difference from the written samples, averaged over every sample, must
        // be 2 or less.
        EXPECT_LE(total / static_cast<double>(samples.size()), 2.0);
    }
}

TEST(TiffCodec, ReadsEachPhotometricAsItIsMeant)
{
    // Colour maps: 8-bit values scaled by 257 as writers store them, the same values unscaled as
    // old writers store them, and 16-bit values.
    const auto scaledMap = [](int bits) {
        // The red, green and blue entries come from i x 37 mod 256, 255 - i mod 256 and i x 11 mod
        // 256, each times 257. Entry 1 is (9509, 65278, 2827), which reads as (37, 254, 11) at 8
        // bits.
        const std::size_t entries = std::size_t{1} << bits;
        std::vector<std::uint16_t> map(3 * entries);
        for (std::size_t i = 0; i < entries; ++i) {
            map[i] = static_cast<std::uint16_t>((i * 37 % 256) * 257);
            map[entries + i] = static_cast<std::uint16_t>((255 - i % 256) * 257);
            map[2 * entries + i] = static_cast<std::uint16_t>((i * 11 % 256) * 257);
        }
        return map;
    };
    std::vector<std::uint16_t> byteMap = scaledMap(2);
    for (auto& value : byteMap)
        value = static_cast<std::uint16_t>(value / 257);
    std::vector<std::uint16_t> wideMap = scaledMap(2);
    // This is the red value of entry 1. With it the palette case reads as 16 bits deep, and entry
    // 1 comes out as (1000, 65278, 2827), while the scaled map reads as 8 bits.
    wideMap[1] = 1000;  // a value no 8-bit one scales to
    struct Case
    {
        const char* name;
        Written written;
        Samples stored;  // 5 x 2 pixels
        int channels;
        int depth;
        Samples expected;
    };
    // Every picture here is 5 x 2 pixels unless `tiled` widens it, so each `stored` list holds 10
    // pixels of `samples` values.
    const auto written = [](int samples, int bits, int photometric, int compression = COMPRESSION_NONE) {
        Written w;
        w.width = 5;
        w.height = 2;
        w.samples = samples;
        w.bits = bits;
        w.photometric = photometric;
        w.compression = compression;
        return w;
    };
    const auto mapped = [](Written w, std::vector<std::uint16_t> map) {
        w.colourMap = std::move(map);
        return w;
    };
    const auto tiled = [](Written w) {
        w.width = 21;  // two tiles across, the second reaching past the edge
        w.tiled = true;
        return w;
    };
    const auto withExtra = [](Written w, int type) {
        w.extra = type;
        return w;
    };
    // 42 values, one per pixel of the 21 x 2 tiled picture.
    const Samples bits21 = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1,
                            0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};
    Samples bits21White;
    Samples bits21Black;
    for (const std::uint32_t bit : bits21) {
        // A set bit is white under MinIsBlack (255) and black under MinIsWhite (0).
        bits21Black.push_back(bit != 0 ? 255 : 0);
        bits21White.push_back(bit != 0 ? 0 : 255);
    }
    // Examples of the expected values: MinIsWhite inverts, so 8-bit 128 becomes 127 and 16-bit 256
    // becomes 65279. With alpha, only grey is inverted, so (10, 20) reads as (245, 20). In the
    // 4-bit palette, index 15 reads as (15 x 37 mod 256, 255 - 15, 15 x 11) = (43, 240, 165).
    const Case cases[] = {
        {"MinIsWhite, 8 bits", written(1, 8, PHOTOMETRIC_MINISWHITE), {0, 1, 128, 254, 255, 7, 8, 9, 10, 11}, 1, 8,
         {255, 254, 127, 1, 0, 248, 247, 246, 245, 244}},
        {"MinIsWhite, 16 bits", written(1, 16, PHOTOMETRIC_MINISWHITE), {0, 1, 65535, 32768, 256, 2, 3, 4, 5, 6}, 1, 16,
         {65535, 65534, 0, 32767, 65279, 65533, 65532, 65531, 65530, 65529}},
        {"MinIsWhite with alpha, alpha kept", written(2, 8, PHOTOMETRIC_MINISWHITE),
         {0, 0, 10, 20, 255, 255, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, 8,
         {255, 0, 245, 20, 0, 255, 225, 40, 205, 60, 254, 2, 252, 4, 250, 6, 248, 8, 246, 10}},
        {"1 bit, MinIsBlack", written(1, 1, PHOTOMETRIC_MINISBLACK), {1, 0, 1, 1, 0, 0, 0, 1, 1, 0}, 1, 8,
         {255, 0, 255, 255, 0, 0, 0, 255, 255, 0}},
        {"1 bit, MinIsWhite, PackBits", written(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS), {1, 0, 1, 1, 0, 0, 0, 1, 1, 0}, 1, 8,
         {0, 255, 0, 0, 255, 255, 255, 0, 0, 255}},
        {"1 bit, MinIsWhite, CCITT group 4, tiles", tiled(written(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)), bits21, 1, 8,
         bits21White},
        {"1 bit, MinIsBlack, tiles", tiled(written(1, 1, PHOTOMETRIC_MINISBLACK)), bits21, 1, 8, bits21Black},
        {"palette of 8 bits, scaled map", mapped(written(1, 8, PHOTOMETRIC_PALETTE), scaledMap(8)), {0, 1, 2, 3, 255, 7, 100, 8, 9, 200}, 3, 8,
         {0, 255, 0, 37, 254, 11, 74, 253, 22, 111, 252, 33, 219, 0, 245, 3, 248, 77, 116, 155, 76, 40, 247, 88, 77, 246, 99, 232, 55, 152}},
        {"palette of 4 bits, LZW", mapped(written(1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_LZW), scaledMap(4)), {0, 15, 1, 14, 2, 13, 3, 12, 4, 11},
         3, 8, {0, 255, 0, 43, 240, 165, 37, 254, 11, 6, 241, 154, 74, 253, 22, 225, 242, 143, 111, 252, 33, 188, 243, 132, 148, 251, 44, 151, 244, 121}},
        {"palette of 2 bits, map of unscaled bytes", mapped(written(1, 2, PHOTOMETRIC_PALETTE), byteMap), {0, 1, 2, 3, 3, 2, 1, 0, 1, 1}, 3, 8,
         {0, 255, 0, 37, 254, 11, 74, 253, 22, 111, 252, 33, 111, 252, 33, 74, 253, 22, 37, 254, 11, 0, 255, 0, 37, 254, 11, 37, 254, 11}},
        {"palette of 2 bits, map of 16-bit values", mapped(written(1, 2, PHOTOMETRIC_PALETTE), wideMap), {0, 1, 2, 3, 0, 0, 0, 0, 0, 1}, 3, 16,
         {0, 65535, 0, 1000, 65278, 2827, 19018, 65021, 5654, 28527, 64764, 8481, 0, 65535, 0,
          0, 65535, 0, 0, 65535, 0, 0, 65535, 0, 0, 65535, 0, 1000, 65278, 2827}},
        {"palette of 1 bit", mapped(written(1, 1, PHOTOMETRIC_PALETTE), scaledMap(1)), {0, 1, 1, 0, 1, 0, 0, 0, 1, 1}, 3, 8,
         {0, 255, 0, 37, 254, 11, 37, 254, 11, 0, 255, 0, 37, 254, 11, 0, 255, 0, 0, 255, 0, 0, 255, 0, 37, 254, 11, 37, 254, 11}},
        {"RGBA, associated alpha kept as stored", withExtra(written(4, 8, PHOTOMETRIC_RGB), EXTRASAMPLE_ASSOCALPHA),
         RandomSamples(40, 0xFF, 1), 4, 8, RandomSamples(40, 0xFF, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(WriteWithLibtiff(c.written, c.stored));
        ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
        const SampleView& view = decoded.image.View();
        EXPECT_EQ(view.width, static_cast<std::int32_t>(c.written.width));
        EXPECT_EQ(view.height, static_cast<std::int32_t>(c.written.height));
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.depth, c.depth);
        EXPECT_EQ(SamplesOf(view), c.expected);
    }
}

TEST(TiffCodec, WritesEveryLayoutThatReadsBackTheSameAtEverySize)
{
    const int compressions[] = {0, COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE, COMPRESSION_PACKBITS};
    // An ASSERT ends the size, not the test.
    const auto roundTrip = [](const SampleLayout& layout, int compression, int width, int height, std::size_t padding) {
        // The seed depends on the size, so each size has its own samples. The channel count and
        // depth come from the layout, and every sample written is a full-range value.
        Samples samples = RandomSamples(static_cast<std::size_t>(width * height * layout.channels), layout.bits == 16 ? 0xFFFF : 0xFF,
                                        static_cast<std::uint32_t>(width * 100 + height));
        std::vector<std::uint8_t> bytes;
        const SampleView view = ViewOf(samples, bytes, width, height, layout.channels, layout.bits, padding);
        const Decoded decoded = Decode(Encode(view, compression));
        ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
        EXPECT_EQ(decoded.image.View().channels, layout.channels);
        EXPECT_EQ(decoded.image.View().depth, layout.bits);
        EXPECT_EQ(SamplesOf(decoded.image.View()), samples);
        // Both the default (0) and the old Deflate tag are written as Adobe Deflate; every other
        // compression is written as asked.
        EXPECT_EQ(decoded.metadata.tiffCompression, compression == 0 || compression == COMPRESSION_DEFLATE ? COMPRESSION_ADOBE_DEFLATE : compression);
    };
    for (const auto& layout : kLayouts) {
        for (const int compression : compressions) {
            for (int width = 1; width <= 11; ++width) {
                for (int height = 1; height <= 11; ++height) {
                    SCOPED_TRACE(std::to_string(layout.channels) + " x " + std::to_string(layout.bits) + " bits, compression " +
                                 std::to_string(compression) + ", " + std::to_string(width) + " x " + std::to_string(height));
                    // The padding alternates between 0 and 3 bytes as width + height changes
                    // parity, so both packed and padded rows are written at every size.
                    roundTrip(layout, compression, width, height, static_cast<std::size_t>((width + height) % 2 * 3));
                }
            }
            // Large enough for several strips.
            SCOPED_TRACE(std::to_string(layout.channels) + " x " + std::to_string(layout.bits) + " bits, compression " +
                         std::to_string(compression) + ", several strips");
            // The smallest layout at this size, 8-bit grey, is 613 x 517 = 316,921 bytes of
            // samples.
            roundTrip(layout, compression, 613, 517, 5);
        }
    }
}

TEST(TiffCodec, WritesFilesLibtiffReadsAsTheyAreMeant)
{
    for (const auto& layout : kLayouts) {
        for (const int compression : {0, COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS}) {
            SCOPED_TRACE(std::to_string(layout.channels) + " x " + std::to_string(layout.bits) + " bits, compression " +
                         std::to_string(compression));
            const int width = 300;
            const int height = 1000;
            // The seed is the channel count alone, so the two depths of a layout share a seed.
            Samples samples = RandomSamples(static_cast<std::size_t>(width * height * layout.channels), layout.bits == 16 ? 0xFFFF : 0xFF,
                                            static_cast<std::uint32_t>(layout.channels));
            // Opaque: libtiff's RGBA reader multiplies colours by an unassociated alpha.
            if (layout.channels % 2 == 0)
                for (std::size_t i = static_cast<std::size_t>(layout.channels) - 1; i < samples.size(); i += static_cast<std::size_t>(layout.channels))
                    samples[i] = layout.bits == 16 ? 0xFFFF : 0xFF;
            std::vector<std::uint8_t> bytes;
            const SampleView view = ViewOf(samples, bytes, width, height, layout.channels, layout.bits);
            const Bytes file = Encode(view, compression);

            LibtiffFile opened = OpenWithLibtiff(file);
            ASSERT_NE(opened.tif, nullptr) << opened.said;
            TIFF* tif = opened.tif.get();
            std::uint16_t value = 0;
            std::uint16_t count = 0;
            std::uint16_t* types = nullptr;
            std::uint32_t rowsPerStrip = 0;
            // The writer's default, compression 0, appears in the file as Adobe Deflate.
            const int written = compression == 0 ? COMPRESSION_ADOBE_DEFLATE : compression;
            EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &value) && value == written);
            // The horizontal predictor is expected with LZW and Deflate only.
            const bool predicted = written == COMPRESSION_LZW || written == COMPRESSION_ADOBE_DEFLATE;
            value = PREDICTOR_NONE;
            TIFFGetField(tif, TIFFTAG_PREDICTOR, &value);  // a tag of the codecs that take it
            EXPECT_EQ(value, predicted ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
            EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &value) && value == (layout.channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
            EXPECT_TRUE(TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &value) && value == PLANARCONFIG_CONTIG);
            EXPECT_TRUE(TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &value) && value == layout.bits);
            // The defaulted read succeeds even when there is no ExtraSamples tag, in which case
            // `count` is 0.
            EXPECT_TRUE(TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &count, &types));
            if (layout.channels % 2 == 0)
                EXPECT_TRUE(count == 1 && types[0] == EXTRASAMPLE_UNASSALPHA);
            else
                EXPECT_EQ(count, 0);
            EXPECT_FALSE(TIFFIsTiled(tif));
            // Strips of 64 KiB to 1 MiB.
            EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
            // Each row is 300 pixels, so a row is between 300 bytes (8-bit grey) and 2400 bytes
            // (16-bit RGBA), and the whole picture between 300,000 and 2,400,000 bytes.
            const std::uint64_t stripBytes = std::uint64_t{rowsPerStrip} * view.RowBytes();
            EXPECT_GE(stripBytes, 64u << 10);
            EXPECT_LE(stripBytes, 1u << 20);
            EXPECT_GT(TIFFNumberOfStrips(tif), 1u);
            // Closed before RgbByLibtiff, which rewrites read.tif and opens it again.
            opened.tif.reset();

            // libtiff's own reader: colours, grey as all three; 16-bit samples to 8 bits, which its
            // ways of rounding make one off at most.
            Samples expected;
            for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(layout.channels))
                for (int k = 0; k < 3; ++k)
                    expected.push_back(samples[i + (layout.channels >= 3 ? static_cast<std::size_t>(k) : 0)] * 255 / view.MaxSample());
            const Samples rgb = RgbByLibtiff(file, width, height);
            ASSERT_EQ(rgb.size(), expected.size());
            std::size_t off = 0;
            // A value counts as off when it lies more than 1 from the expected value either way.
            // The +1 sits on the side that keeps the unsigned subtraction from wrapping.
            for (std::size_t i = 0; i < rgb.size(); ++i)
                off += rgb[i] + 1 < expected[i] || rgb[i] > expected[i] + 1;
            EXPECT_EQ(off, 0u);
        }
    }
}

TEST(TiffCodec, TheFReadsAndWritesTheRightWayRound)
{
    const Samples f = FSamples();
    Samples samples = f;
    std::vector<std::uint8_t> bytes;
    // The F is written with the default compression and checked through both libtiff's reader and
    // the codec's own.
    const Bytes ours = Encode(ViewOf(samples, bytes, 3, 5, 3, 8));
    EXPECT_EQ(RgbByLibtiff(ours, 3, 5), f);
    EXPECT_EQ(SamplesOf(Decode(ours).image.View()), f);

    struct Case
    {
        const char* name;
        bool tiled;
        bool separate;
        bool bigEndian;
    };
    const Case cases[] = {
        {"strips of 2 rows", false, false, false},
        {"tiles, separate planes, big-endian", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        w.width = 3;
        w.height = 5;
        // Five rows in strips of 2 make strips of 2, 2 and 1 rows. In the tiled case, one 16 x 16
        // tile per plane covers the whole 3 x 5 picture.
        w.rowsPerStrip = 2;
        w.tiled = c.tiled;
        w.separate = c.separate;
        w.bigEndian = c.bigEndian;
        const Decoded decoded = Decode(WriteWithLibtiff(w, f));
        ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
        EXPECT_EQ(SamplesOf(decoded.image.View()), f);
    }
}

TEST(TiffCodec, KeepsMetadataBothWays)
{
    const auto with = [](auto change) {
        ImageMetadata metadata;
        change(metadata);
        return metadata;
    };
    const std::vector<std::uint8_t> icc = {0, 0, 2, 0x30, 'l', 'c', 'm', 's', 4, 0x30, 0, 0, 'm', 'n', 't', 'r', 0xFF, 0x80};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    struct Case
    {
        const char* name;
        ImageMetadata written;
        ImageMetadata read;
    };
    // Metres come back as centimetres, divided by 100: 11850 and 4725 per metre read as 118.5 and
    // 47.25 per centimetre. Of the texts, only the description comes back.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"ICC profile and XMP", with([&](ImageMetadata& m) { m.icc = icc, m.xmp = xmp; }), with([&](ImageMetadata& m) { m.icc = icc, m.xmp = xmp; })},
        {"inches", with([](ImageMetadata& m) { m.resolution = {300, 150, ResolutionUnit::Inch}; }),
         with([](ImageMetadata& m) { m.resolution = {300, 150, ResolutionUnit::Inch}; })},
        {"centimetres", with([](ImageMetadata& m) { m.resolution = {118.5, 47.25, ResolutionUnit::Centimetre}; }),
         with([](ImageMetadata& m) { m.resolution = {118.5, 47.25, ResolutionUnit::Centimetre}; })},
        {"metres, as centimetres", with([](ImageMetadata& m) { m.resolution = {11850, 4725, ResolutionUnit::Metre}; }),
         with([](ImageMetadata& m) { m.resolution = {118.5, 47.25, ResolutionUnit::Centimetre}; })},
        {"no unit: the aspect ratio", with([](ImageMetadata& m) { m.resolution = {2, 1, ResolutionUnit::None}; }),
         with([](ImageMetadata& m) { m.resolution = {2, 1, ResolutionUnit::None}; })},
        {"orientation 6", with([](ImageMetadata& m) { m.orientation = 6; }), with([](ImageMetadata& m) { m.orientation = 6; })},
        {"orientation 8", with([](ImageMetadata& m) { m.orientation = 8; }), with([](ImageMetadata& m) { m.orientation = 8; })},
        {"description, other texts left out",
         with([](ImageMetadata& m) { m.texts = {{"Comment", "not kept"}, {"Description", "A red F on blue, \xC3\xA0 la mode"}}; }),
         with([](ImageMetadata& m) { m.texts = {{"Description", "A red F on blue, \xC3\xA0 la mode"}}; })},
        {"everything at once",
         with([&](ImageMetadata& m) {
             m.icc = icc, m.xmp = xmp, m.resolution = {72, 72, ResolutionUnit::Inch}, m.orientation = 3, m.texts = {{"Description", "F"}};
         }),
         with([&](ImageMetadata& m) {
             m.icc = icc, m.xmp = xmp, m.resolution = {72, 72, ResolutionUnit::Inch}, m.orientation = 3, m.texts = {{"Description", "F"}};
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Samples samples = FSamples();
        std::vector<std::uint8_t> bytes;
        // Every case is written with LZW, which is why the read compression is checked against LZW
        // for all of them.
        const Decoded decoded = Decode(Encode(ViewOf(samples, bytes, 3, 5, 3, 8), COMPRESSION_LZW, c.written));
        ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
        const ImageMetadata& read = decoded.metadata;
        EXPECT_EQ(read.icc, c.read.icc);
        EXPECT_EQ(read.xmp, c.read.xmp);
        EXPECT_DOUBLE_EQ(read.resolution.x, c.read.resolution.x);
        EXPECT_DOUBLE_EQ(read.resolution.y, c.read.resolution.y);
        EXPECT_EQ(read.resolution.unit, c.read.resolution.unit);
        EXPECT_EQ(read.orientation, c.read.orientation);
        EXPECT_EQ(read.texts, c.read.texts);
        // No case writes any EXIF data, and none comes back.
        EXPECT_TRUE(read.exif.empty());
        EXPECT_EQ(read.tiffCompression, COMPRESSION_LZW);
    }

    // The same tags as libtiff itself writes them.
    Written w;
    // The same kinds of metadata, this time set by libtiff, so the reader is checked against
    // libtiff's way of writing them and not only its own.
    w.tags = [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
        TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(xmp.size()), xmp.data());
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "written by libtiff");
    };
    const Decoded decoded = Decode(WriteWithLibtiff(w, RandomSamples(37 * 21 * 3, 0xFF, 3)));
    ASSERT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
    EXPECT_EQ(decoded.metadata.icc, icc);
    EXPECT_EQ(decoded.metadata.xmp, xmp);
    EXPECT_DOUBLE_EQ(decoded.metadata.resolution.x, 200);
    EXPECT_DOUBLE_EQ(decoded.metadata.resolution.y, 100);
    EXPECT_EQ(decoded.metadata.resolution.unit, ResolutionUnit::Centimetre);
    EXPECT_EQ(decoded.metadata.orientation, ORIENTATION_BOTRIGHT);
    EXPECT_EQ(decoded.metadata.texts, (std::vector<std::pair<std::string, std::string>>{{"Description", "written by libtiff"}}));
    // Written carries no compression by default, so the file is uncompressed.
    EXPECT_EQ(decoded.metadata.tiffCompression, COMPRESSION_NONE);
}

TEST(TiffCodec, ReadsTheHeaderAlone)
{
    const auto written = [](int samples, int bits, int photometric) {
        Written w;
        w.samples = samples;
        w.bits = bits;
        w.photometric = photometric;
        // The map is filled for every case, all zeros. WriteWithLibtiff reads it only for the
        // palette case, which needs 3 << 4 = 48 values.
        w.colourMap.assign(3u << bits, 0);
        return w;
    };
    const auto pages = [](Written w, int count) {
        w.pages = count;
        return w;
    };
    struct Case
    {
        const char* name;
        Written written;
        TiffResult result;
        TiffInfo info;
    };
    // Header-only reads still report width, height and pages on a refusal. A 1-bit picture is
    // reported as 8-bit grey and a palette as 8-bit RGB. CMYK keeps channels and depth at 0, and
    // three pages give ManyPages with pages = 3.
    const Case cases[] = {
        {"RGB, 16 bits", written(3, 16, PHOTOMETRIC_RGB), TiffResult::Ok, {37, 21, 3, 16, 1}},
        {"grey and alpha", written(2, 8, PHOTOMETRIC_MINISBLACK), TiffResult::Ok, {37, 21, 2, 8, 1}},
        {"1 bit, as 8-bit grey", written(1, 1, PHOTOMETRIC_MINISWHITE), TiffResult::Ok, {37, 21, 1, 8, 1}},
        {"palette, as RGB", written(1, 4, PHOTOMETRIC_PALETTE), TiffResult::Ok, {37, 21, 3, 8, 1}},
        {"three pages", pages(written(1, 8, PHOTOMETRIC_MINISBLACK), 3), TiffResult::ManyPages, {37, 21, 1, 8, 3}},
        {"CMYK", written(4, 8, PHOTOMETRIC_SEPARATED), TiffResult::Unsupported, {37, 21, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every sample is 1, which fits every depth used here, 1 bit included.
        const Samples stored(std::size_t{37} * 21 * static_cast<std::size_t>(c.written.samples), 1);
        const Bytes file = WriteWithLibtiff(c.written, stored);
        TiffInfo info;
        std::string reason;
        EXPECT_EQ(ReadTiffInfo(Span(file), info, reason), c.result) << reason;
        // A reason is given exactly when the result is not Ok.
        EXPECT_EQ(reason.empty(), c.result == TiffResult::Ok) << reason;
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(info.height, c.info.height);
        EXPECT_EQ(info.channels, c.info.channels);
        EXPECT_EQ(info.depth, c.info.depth);
        EXPECT_EQ(info.pages, c.info.pages);
    }

    // The bytes up to the second page's directory: the rest of the file might hold anything.
    Written w = pages(written(3, 8, PHOTOMETRIC_RGB), 2);
    // Two pages, so the first directory's link points to a second directory.
    const Bytes file = WriteWithLibtiff(w, Samples(std::size_t{37} * 21 * 3, 9));
    // The first directory's offset is at byte 4, its link gives the second directory's offset, and
    // the file is cut exactly there, so the second directory lies wholly past the bytes given.
    const std::size_t second = Get(file, LinkOf(file, Get(file, 4, 4)), 4);
    const Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(second));
    TiffInfo info;
    std::string reason;
    // The first page alone is intact, yet the header read refuses: following the link out of the
    // given bytes is Damaged, not a single page.
    EXPECT_EQ(ReadTiffInfo(Span(head), info, reason), TiffResult::Damaged);
    EXPECT_NE(reason.find("past the bytes given"), std::string::npos) << reason;
    EXPECT_EQ(ReadTiffInfo(Span(file), info, reason), TiffResult::ManyPages);
    EXPECT_EQ(info.pages, 2);
}

TEST(TiffCodec, RefusesWhatItCannotReadWithAReason)
{
    const auto written = [](int samples, int bits, int photometric, int compression = COMPRESSION_NONE) {
        Written w;
        w.samples = samples;
        w.bits = bits;
        w.photometric = photometric;
        w.compression = compression;
        // JPEG strips must cover whole JPEG blocks, hence 16 rows; every other compression keeps
        // the default 4.
        w.rowsPerStrip = compression == COMPRESSION_JPEG ? 16 : 4;
        return w;
    };
    const auto file = [](const Written& w) {
        // 32 bits has its own mask because (1u << 32) is undefined for a 32-bit unsigned value;
        // every other depth masks to all ones, such as 4095 at 12 bits.
        return WriteWithLibtiff(w, RandomSamples(std::size_t{w.width} * w.height * static_cast<std::size_t>(w.samples),
                                                 w.bits == 32 ? 0x3F000000 : (1u << w.bits) - 1, 4));
    };
    const auto change = [](Written w, auto how) {
        how(w);
        return w;
    };
    const Bytes lzw = file(written(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW));
    const Bytes twoPages = file(change(written(1, 8, PHOTOMETRIC_MINISBLACK), [](Written& w) { w.pages = 2; }));
    // The second page's link back to the first.
    Bytes looping = twoPages;
    // Read from the inside out: the first directory's link gives the second directory, and the
    // second directory's link is overwritten with the first directory's offset.
    Put(looping, LinkOf(looping, Get(looping, LinkOf(looping, Get(looping, 4, 4)), 4)), 4, Get(looping, 4, 4));

    struct Case
    {
        const char* name;
        Bytes file;
        std::uint64_t maxPixels;
        TiffResult result;
        const char* reason;  // words it holds; null: no reason expected
    };
    // An empty expected reason still requires some reason: find("") always succeeds, and the check
    // that the reason is not empty does the rest. A null reason requires the reason to be empty,
    // as for the non-TIFF inputs.
    const Case cases[] = {
        {"no TIFF at all", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, 0, TiffResult::NotTiff, nullptr},
        {"nothing", {}, 0, TiffResult::NotTiff, nullptr},
        {"the signature alone", {'I', 'I', 42, 0}, 0, TiffResult::Damaged, ""},
        {"two pages", twoPages, 0, TiffResult::ManyPages, "2 pages; only single pictures are read"},
        {"two pages whose chain loops back", looping, 0, TiffResult::ManyPages, "2 pages; only single pictures are read"},
        {"cut in half, directory lost", Bytes(lzw.begin(), lzw.begin() + static_cast<std::ptrdiff_t>(lzw.size() / 2)), 0, TiffResult::Damaged,
         ""},
        {"a strip cut short, none", WithHalvedByteCount(file(written(3, 8, PHOTOMETRIC_RGB)), TIFFTAG_STRIPBYTECOUNTS, 1), 0,
         TiffResult::Damaged, ""},
        {"a strip cut short, LZW", WithHalvedByteCount(lzw, TIFFTAG_STRIPBYTECOUNTS, 2), 0, TiffResult::Damaged, ""},
        {"a strip cut short, Deflate",
         WithHalvedByteCount(file(written(1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE)), TIFFTAG_STRIPBYTECOUNTS, 0), 0,
         TiffResult::Damaged, ""},
        {"a strip cut short, PackBits", WithHalvedByteCount(file(written(2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS)),
                                                            TIFFTAG_STRIPBYTECOUNTS, 3),
         0, TiffResult::Damaged, ""},
        {"a strip cut short, JPEG", WithHalvedByteCount(file(written(3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG)), TIFFTAG_STRIPBYTECOUNTS, 0),
         0, TiffResult::Damaged, "JPEG"},
        {"a tile cut short, LZW",
         WithHalvedByteCount(file(change(written(4, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW), [](Written& w) { w.tiled = true; })),
                             TIFFTAG_TILEBYTECOUNTS, 4),
         0, TiffResult::Damaged, ""},
        {"a tile cut short, CCITT group 4",
         WithHalvedByteCount(file(change(written(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), [](Written& w) { w.tiled = true; })),
                             TIFFTAG_TILEBYTECOUNTS, 0),
         0, TiffResult::Damaged, ""},
        {"floating-point samples", file(change(written(1, 32, PHOTOMETRIC_MINISBLACK), [](Written& w) { w.format = SAMPLEFORMAT_IEEEFP; })),
         0, TiffResult::Unsupported, "floating-point samples"},
        {"signed samples", file(change(written(1, 16, PHOTOMETRIC_MINISBLACK), [](Written& w) { w.format = SAMPLEFORMAT_INT; })), 0,
         TiffResult::Unsupported, "signed samples"},
        {"CMYK", file(written(4, 8, PHOTOMETRIC_SEPARATED)), 0, TiffResult::Unsupported, "CMYK"},
        {"Lab", file(written(3, 8, PHOTOMETRIC_CIELAB)), 0, TiffResult::Unsupported, "Lab samples"},
        {"YCbCr without JPEG", file(change(written(3, 8, PHOTOMETRIC_YCBCR), [](Written& w) {
             w.tags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1); };
         })),
         0, TiffResult::Unsupported, "YCbCr"},
        {"4-bit grey", file(written(1, 4, PHOTOMETRIC_MINISBLACK)), 0, TiffResult::Unsupported, "4-bit samples"},
        {"12-bit RGB", file(written(3, 12, PHOTOMETRIC_RGB)), 0, TiffResult::Unsupported, "12-bit samples"},
        {"RGB and two alphas: 5 channels", file(written(5, 8, PHOTOMETRIC_RGB)), 0, TiffResult::Unsupported, "2 extra samples"},
        {"an extra sample that is not alpha",
         file(change(written(2, 8, PHOTOMETRIC_MINISBLACK), [](Written& w) { w.extra = EXTRASAMPLE_UNSPECIFIED; })), 0,
         TiffResult::Unsupported, "not alpha"},
        {"a second sample no tag describes", file(change(written(2, 8, PHOTOMETRIC_MINISBLACK), [](Written& w) { w.extra = -1; })), 0,
         TiffResult::Unsupported, "not alpha"},
        {"one tile far larger than the picture", file(change(written(1, 8, PHOTOMETRIC_MINISBLACK), [](Written& w) {
             // Stub tiles keep the file tiny: one 16384 x 16384 tile of one raw byte, standing for
             // 268,435,456 decoded bytes for a single pixel.
             w.width = w.height = 1, w.tiled = true, w.tileWidth = w.tileHeight = 16384, w.stub = true;
         })),
         0, TiffResult::TooLarge, "tiles of 16384 x 16384"},
        {"tiles that decode to far more than the picture", file(change(written(1, 8, PHOTOMETRIC_MINISBLACK), [](Written& w) {
             // With the default 16-pixel tile width, 131072 / 16 = 8192 tiles of 16 x 4096 bytes
             // each, about 512 MiB decoded for a picture of 131072 pixels.
             w.width = 131072, w.height = 1, w.tiled = true, w.tileHeight = 4096, w.stub = true;
         })),
         0, TiffResult::TooLarge, "tiles of 16 x 4096 for a picture of 131072 x 1"},
        {"more pixels than allowed", lzw, 37 * 21 - 1, TiffResult::TooLarge, "37 x 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit applies only to the last case, where 776 is refused; a limit of 777 reads the
        // same file, as the check after the loop shows.
        const Decoded decoded = Decode(c.file, c.maxPixels);
        EXPECT_EQ(decoded.result, c.result) << decoded.reason;
        // Every result, refusals included, has a message.
        EXPECT_NE(TiffMessage(decoded.result), nullptr);
        EXPECT_TRUE(decoded.image.Empty());
        EXPECT_TRUE(decoded.metadata.Empty());
        // A refused decode leaves the image and metadata empty, whatever went wrong.
        if (c.reason == nullptr) {
            EXPECT_EQ(decoded.reason, "");
        } else {
            EXPECT_FALSE(decoded.reason.empty());
            EXPECT_NE(decoded.reason.find(c.reason), std::string::npos) << decoded.reason;
        }
    }
    // Within its limit the same file reads.
    EXPECT_EQ(Decode(lzw, 37 * 21).result, TiffResult::Ok);
}

TEST(TiffCodec, ALoopingChainCountsEachPageOnce)
{
    Written w;
    Bytes file = WriteWithLibtiff(w, RandomSamples(37 * 21 * 3, 0xFF, 5));
    const std::size_t first = Get(file, 4, 4);
    // The single directory's link now points back to itself, so a reader that followed it blindly
    // would never end.
    Put(file, LinkOf(file, first), 4, static_cast<std::uint32_t>(first));
    const Decoded decoded = Decode(file);
    EXPECT_EQ(decoded.result, TiffResult::Ok) << decoded.reason;
    TiffInfo info;
    std::string reason;
    EXPECT_EQ(ReadTiffInfo(Span(file), info, reason), TiffResult::Ok) << reason;
    // The page seen again is not counted a second time.
    EXPECT_EQ(info.pages, 1);
}

TEST(TiffCodec, RefusesToEncodeWhatItCannotWrite)
{
    // A 3 x 5 RGB view, every sample 7, valid as it stands; each case breaks one thing about it.
    Samples samples(3 * 5 * 3, 7);
    std::vector<std::uint8_t> bytes;
    const SampleView good = ViewOf(samples, bytes, 3, 5, 3, 8);
    const auto changed = [&](auto how) {
        SampleView view = good;
        how(view);
        return view;
    };
    struct Case
    {
        const char* name;
        SampleView view;
        int compression;
        const char* reason;
    };
    // Rows of 3 pixels of 3 8-bit channels take 9 bytes, so a stride of 8 makes each row overlap
    // the next. The compression cases name the number asked for: 7 is JPEG and 4 is CCITT group 4.
    const Case cases[] = {
        {"no pixels", changed([](SampleView& v) { v.data = nullptr; }), 0, "not a picture"},
        {"5 channels", changed([](SampleView& v) { v.channels = 5; }), 0, "not a picture"},
        {"12 bits", changed([](SampleView& v) { v.depth = 12; }), 0, "not a picture"},
        {"width 0", changed([](SampleView& v) { v.width = 0; }), 0, "not a picture"},
        {"rows that overlap", changed([](SampleView& v) { v.stride = 8; }), 0, "not a picture"},
        {"JPEG", good, COMPRESSION_JPEG, "compression 7"},
        {"CCITT group 4", good, COMPRESSION_CCITTFAX4, "compression 4"},
        {"a negative compression", good, -1, "compression -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MallocBytes file;
        std::size_t size = 0;
        std::string reason;
        EXPECT_EQ(EncodeTiff(c.view, TiffOptions{c.compression}, {}, file, size, reason), TiffResult::CannotEncode);
        // A refused encode hands back no buffer at all.
        EXPECT_EQ(file, nullptr);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(TiffMessage(TiffResult::CannotEncode), nullptr);
    }
}

TEST(TiffCodec, EachCallKeepsItsOwnReasonWhileOthersRun)
{
    Written w;
    w.compression = COMPRESSION_LZW;
    const Bytes lzw = WriteWithLibtiff(w, RandomSamples(37 * 21 * 3, 0xFF, 6));
    // A truncated strip, a file cut to 100 bytes, and the intact file: two distinct failures and
    // one success.
    const Bytes files[] = {WithHalvedByteCount(lzw, TIFFTAG_STRIPBYTECOUNTS, 1), Bytes(lzw.begin(), lzw.begin() + 100), lzw};
    std::string alone[3];
    for (int i = 0; i < 3; ++i)
        alone[i] = Decode(files[i]).reason;
    EXPECT_FALSE(alone[0].empty());
    EXPECT_FALSE(alone[1].empty());
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_TRUE(alone[2].empty());

    // Each thread counts in its own slot, so the threads never write the same value. The counts
    // are read only after every thread has joined.
    int mismatches[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // Starting from t shifts each thread's sequence, so at any moment the threads tend
                // to decode different files, and a reason leaking between calls would show as a
                // mismatch.
                const int which = (t + round) % 3;
                if (Decode(files[which]).reason != alone[which])
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const int count : mismatches)
        EXPECT_EQ(count, 0);
}

TEST(TiffCodec, KnowsItsSignatures)
{
    struct Case
    {
        Bytes head;
        bool tiff;
    };
    // "II" must be followed by 42 or 43 as a little-endian 2-byte value, and "MM" by 42 or 43 as a
    // big-endian one. A wrongly ordered number, mixed marks, or fewer than four bytes are not a
    // signature.
    const Case cases[] = {
        {{'I', 'I', 42, 0}, true},  {{'M', 'M', 0, 42}, true},  {{'I', 'I', 43, 0}, true}, {{'M', 'M', 0, 43}, true},
        {{'I', 'I', 0, 42}, false}, {{'M', 'M', 42, 0}, false}, {{'I', 'M', 42, 0}, false}, {{'I', 'I', 42}, false},
    };
    // A failure shows the head's bytes as characters.
    for (const auto& c : cases)
        EXPECT_EQ(HasTiffSignature(Span(c.head)), c.tiff) << std::string(c.head.begin(), c.head.end());
}
