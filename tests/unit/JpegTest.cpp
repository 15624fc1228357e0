// The batch tool's JPEG codec against libjpeg itself: files libjpeg writes at test time, in every
// form the tool reads, give the samples libjpeg decodes from them; what the codec writes reads
// back close to its source, with its metadata; broken and unsupported files are refused with a
// reason, and before any pixel memory where the header alone shows it.
#include "tools/impulse/JpegCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

// Results by the tool's words in test failures.
void PrintTo(JpegResult result, std::ostream* out)
{
    *out << (result == JpegResult::Ok ? "Ok" : JpegMessage(result));
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- libjpeg's own side, with an error handler that jumps back instead of ending the process

struct Trap
{
    // Must stay the first member: libjpeg passes back only the pointer to the manager, and
    // JumpBack turns it back into the Trap.
    jpeg_error_mgr manager;
    // Set by the setjmp in Compress or Decompress before any libjpeg call that can fail.
    std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which otherwise ends the process, with a jump back to the setjmp,
// where the function returns false and its caller still destroys the libjpeg struct.
void JumpBack(j_common_ptr common)
{
    std::longjmp(reinterpret_cast<Trap*>(common->err)->jump, 1);
}

// How libjpeg is to write a test file.
struct JpegForm
{
    int components = 3;                       // 1 grey, 3 colour, 4 CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN;       // the file's colour space; unknown: libjpeg's default
    int hSampling = 1;                        // of the first component; the others 1 x 1
    int vSampling = 1;
    bool progressive = false;
    bool arithmetic = false;
    bool everyBitAlone = false;               // a progression of one coefficient and one bit a scan
    // Restart markers every this many MCUs; 0 writes none unless restartRows is set.
    unsigned restartMcus = 0;
    // Restart markers every this many MCU rows, taking the place of restartMcus when nonzero.
    int restartRows = 0;
    std::int32_t width = 23;
    std::int32_t height = 17;
    // JPEG_COM writes comments; APP2 is used for ICC chunks. Each marker carries data.
    int marker = JPEG_COM;                    // written `markers` times after the JFIF header
    std::string data = {};
    int markers = 0;
};

// A picture of smooth ramps with a little noise, as a camera's would be: the round trips' error
// stays that of the format, not of noise it was never made for.
Bytes Picture(std::int32_t width, std::int32_t height, int components, std::uint32_t seed)
{
    // Seeded by the caller, so a given size always gives the same picture, and a failure repeats.
    std::mt19937 generator(seed);
    Bytes samples;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples.push_back(static_cast<std::uint8_t>(std::clamp(40 + x * 7 + y * 5 * (c + 1) + c * 30 + static_cast<int>(generator() % 9), 0, 255)));
    return samples;
}

// Scans of one coefficient and one bit each, DC for all components first: 11 + 693 a component.
std::vector<jpeg_scan_info> EveryBitAlone(int components)
{
    // A grey file gets 11 + 693 = 704 scans; a colour one gets 11 + 3 * 693 = 2090, the count the
    // refusal test expects.
    std::vector<jpeg_scan_info> scans;
    const auto add = [&](int count, int first, int ss, int ah, int al) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = count;
        for (int c = 0; c < count; ++c)
            scan.component_index[c] = first + c;
        scan.Ss = ss;
        scan.Se = ss;
        scan.Ah = ah;
        scan.Al = al;
        scans.push_back(scan);
    };
    for (int bit = 10; bit >= 0; --bit)
        add(components, 0, 0, bit == 10 ? 0 : bit + 1, bit);
    for (int c = 0; c < components; ++c)
        for (int k = 1; k < 64; ++k)
            for (int bit = 10; bit >= 0; --bit)
                add(1, c, k, bit == 10 ? 0 : bit + 1, bit);
    return scans;
}

// The buffer jpeg_mem_dest allocates and grows; LibjpegFile frees it whether or not compression
// succeeded.
struct Written
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

// Returns false when libjpeg reports a fatal error; cinfo is left for the caller to destroy in
// either case.
bool Compress(jpeg_compress_struct& cinfo, Trap& trap, const JpegForm& form, const std::uint8_t* samples,
              const std::vector<jpeg_scan_info>& scans, Written& written)
{
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpBack;
    // Must come before jpeg_create_compress, since every libjpeg call from there on may jump back
    // here.
    if (setjmp(trap.jump) != 0)
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &written.data, &written.size);
    cinfo.image_width = static_cast<JDIMENSION>(form.width);
    cinfo.image_height = static_cast<JDIMENSION>(form.height);
    cinfo.input_components = form.components;
    cinfo.in_color_space = form.components == 1 ? JCS_GRAYSCALE : form.components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults chooses its settings from in_color_space, so that has to be set first.
    jpeg_set_defaults(&cinfo);
    // E.g. JCS_RGB stores colour without conversion to YCbCr, and JCS_YCCK stores four components
    // as YCCK.
    if (form.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, form.stored);
    // TRUE forces baseline quantisation tables, each entry limited to 1..255.
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Sampling is set only after the colour space and quality, so the form's factors are the ones
    // written.
    cinfo.comp_info[0].h_samp_factor = form.hSampling;
    cinfo.comp_info[0].v_samp_factor = form.vSampling;
    for (int c = 1; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (form.progressive)
        jpeg_simple_progression(&cinfo);
    // A custom script replaces jpeg_simple_progression's; scans must stay alive until compression
    // ends, which LibjpegFile ensures.
    if (!scans.empty()) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    cinfo.arith_code = form.arithmetic ? TRUE : FALSE;
    cinfo.restart_interval = form.restartMcus;
    cinfo.restart_in_rows = form.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers may only be written after jpeg_start_compress has written the header and before the
    // first scanline.
    for (int i = 0; i < form.markers; ++i)
        jpeg_write_marker(&cinfo, form.marker, reinterpret_cast<const JOCTET*>(form.data.data()), static_cast<unsigned>(form.data.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        // The samples are packed, so each row starts width * components bytes after the last;
        // libjpeg only reads through the const_cast row.
        JSAMPROW row = const_cast<std::uint8_t*>(samples) + static_cast<std::size_t>(cinfo.next_scanline) * form.width * form.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// The file libjpeg writes of `samples` in that form; empty when libjpeg refused.
Bytes LibjpegFile(const JpegForm& form, const Bytes& samples)
{
    // Built here, not in Compress, so the script outlives jpeg_finish_compress.
    const std::vector<jpeg_scan_info> scans = form.everyBitAlone ? EveryBitAlone(form.components) : std::vector<jpeg_scan_info>{};
    jpeg_compress_struct cinfo{};
    Trap trap{};
    Written written;
    const bool done = Compress(cinfo, trap, form, samples.data(), scans, written);
    // Destroyed on both paths, as a jump back leaves cinfo allocated.
    jpeg_destroy_compress(&cinfo);
    Bytes file;
    // After a refusal the file stays empty; any buffer libjpeg had already allocated is still
    // freed below.
    if (done)
        file.assign(written.data, written.data + written.size);
    std::free(written.data);
    return file;
}

Bytes LibjpegFile(const JpegForm& form)
{
    // The seed comes from the sides, e.g. 23 x 17 gives 23 * 31 + 17 = 730.
    return LibjpegFile(form, Picture(form.width, form.height, form.components, static_cast<std::uint32_t>(form.width * 31 + form.height)));
}

// What libjpeg makes of a file, at its defaults.
struct Decoded
{
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    Bytes samples;
    // From the header.
    boolean progressive = FALSE;
    boolean arithmetic = FALSE;
    // So 1 x 1 sampling reads 0x11 and 2 x 2 reads 0x22.
    int sampling[4] = {};  // h << 4 | v of each component
    // The DC entry of quantisation table 0, the one the quality tests compare.
    UINT16 firstQuantum = 0;  // table 0's DC entry
    // Counts APP2 markers that begin with the ICC signature, one for each chunk of the profile.
    int iccChunks = 0;
    UINT8 densityUnit = 0;
    UINT16 xDensity = 0;
    UINT16 yDensity = 0;
};

// Reads the header fields first, then decodes every row at libjpeg's default output colour space;
// false when libjpeg reported a fatal error.
bool Decompress(jpeg_decompress_struct& cinfo, Trap& trap, const Bytes& file, Decoded& decoded)
{
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpBack;
    if (setjmp(trap.jump) != 0)
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    // Must be set before jpeg_read_header, which would otherwise skip the APP2 markers the ICC
    // count needs.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    decoded.progressive = cinfo.progressive_mode;
    decoded.arithmetic = cinfo.arith_code;
    for (int c = 0; c < cinfo.num_components && c < 4; ++c)
        decoded.sampling[c] = cinfo.comp_info[c].h_samp_factor << 4 | cinfo.comp_info[c].v_samp_factor;
    decoded.firstQuantum = cinfo.quant_tbl_ptrs[0]->quantval[0];
    for (const jpeg_marker_struct* marker = cinfo.marker_list; marker != nullptr; marker = marker->next)
        decoded.iccChunks += marker->data_length > 12 && std::memcmp(marker->data, "ICC_PROFILE", 12) == 0;
    decoded.densityUnit = cinfo.density_unit;
    decoded.xDensity = cinfo.X_density;
    decoded.yDensity = cinfo.Y_density;
    // Output sides and component count are known only after jpeg_start_decompress.
    jpeg_start_decompress(&cinfo);
    decoded.width = cinfo.output_width;
    decoded.height = cinfo.output_height;
    decoded.components = cinfo.output_components;
    // Packed rows, output_width * output_components bytes each, comparable to Samples and Picture.
    decoded.samples.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * static_cast<std::size_t>(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = decoded.samples.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * static_cast<std::size_t>(cinfo.output_components);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool LibjpegDecode(const Bytes& file, Decoded& decoded)
{
    jpeg_decompress_struct cinfo{};
    Trap trap{};
    const bool done = Decompress(cinfo, trap, file, decoded);
    jpeg_destroy_decompress(&cinfo);
    return done;
}

// ---- The codec's side

Bytes Samples(const SampleView& view)
{
    Bytes samples;
    for (std::int32_t y = 0; y < view.height; ++y)
        samples.insert(samples.end(), view.data + static_cast<std::size_t>(y) * view.stride,
                       view.data + static_cast<std::size_t>(y) * view.stride + view.RowBytes());
    return samples;
}

int MostDifference(const Bytes& a, const Bytes& b)
{
    // Sizes that differ count as 256, more than any sample can differ by, so every bound below
    // fails.
    int most = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
    return most;
}

// A red "F" on blue, 3 x 5: a flip, a shifted row or red and blue swapped show at a glance.
Bytes FSamples()
{
    // '#' is red (255, 0, 0) and '.' blue (0, 0, 255).
    const char* const rows[] = {"###", "#..", "##.", "#..", "#.."};
    Bytes samples;
    for (const char* row : rows)
        for (const char* at = row; *at != 0; ++at)
            samples.insert(samples.end(), {std::uint8_t(*at == '#' ? 255 : 0), 0, std::uint8_t(*at == '#' ? 0 : 255)});
    return samples;
}

SampleView ViewOf(Bytes& samples, std::int32_t width, std::int32_t height, int channels)
{
    // A packed 8-bit view over samples, with a stride of width * channels.
    return {samples.data(), width, height, channels, 8, static_cast<std::size_t>(width) * static_cast<std::size_t>(channels)};
}

// The offset of the first marker `code` ahead of the picture's data, or the file's size.
std::size_t MarkerAt(const Bytes& file, std::uint8_t code)
{
    // Walks segments from just after the start marker: each has FF, its code and a big-endian
    // length that counts itself, e.g. a JFIF APP0 of length 16 at 2 leads to 20. Only meaningful
    // ahead of entropy data, which has no length.
    for (std::size_t at = 2; at + 4 <= file.size();) {
        if (file[at + 1] == code)
            return at;
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    return file.size();
}

// `file` with `count` bytes at `at` replaced by `with`.
Bytes Replaced(const Bytes& file, std::size_t at, std::size_t count, const Bytes& with)
{
    // A count of 0 only inserts, as the junk case below uses.
    Bytes result(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    result.insert(result.end(), with.begin(), with.end());
    result.insert(result.end(), file.begin() + static_cast<std::ptrdiff_t>(at + count), file.end());
    return result;
}

// A failed encode is reported at the test's line and gives an empty file, so the decode that
// follows fails too.
Bytes Encoded(const SampleView& view, int quality, const ImageMetadata& metadata = {})
{
    MallocBytes file;
    std::size_t size = 0;
    std::string reason;
    const JpegResult result = EncodeJpeg(view, JpegOptions{quality}, metadata, file, size, reason);
    EXPECT_EQ(result, JpegResult::Ok) << reason;
    return result == JpegResult::Ok ? Bytes(file.get(), file.get() + size) : Bytes{};
}

}  // namespace

TEST(JpegCodec, ReadsWhatLibjpegWritesAsLibjpegDecodesIt)
{
    struct Case
    {
        const char* name;
        JpegForm form;
    };
    // The default 23 x 17 is no multiple of the 8 or 16 pixel MCU, so each case has MCUs cut short
    // at the right and bottom.
    const Case cases[] = {
        {"grey baseline", {.components = 1}},
        {"grey progressive", {.components = 1, .progressive = true}},
        {"grey, a restart every MCU", {.components = 1, .restartMcus = 1}},
        {"colour 4:4:4 baseline", {}},
        {"colour 4:2:0 baseline", {.hSampling = 2, .vSampling = 2}},
        {"colour 4:2:2 baseline", {.hSampling = 2, .vSampling = 1}},
        {"colour 4:4:4 progressive", {.progressive = true}},
        {"colour 4:2:0 progressive", {.hSampling = 2, .vSampling = 2, .progressive = true}},
        {"colour 4:2:0, a restart every MCU", {.hSampling = 2, .vSampling = 2, .restartMcus = 1}},
        {"colour 4:2:0, a restart every row", {.hSampling = 2, .vSampling = 2, .restartRows = 1}},
        {"colour 4:2:0 progressive, restarts", {.hSampling = 2, .vSampling = 2, .progressive = true, .restartMcus = 3}},
        {"colour stored as RGB", {.stored = JCS_RGB}},
        {"colour arithmetic-coded", {.hSampling = 2, .vSampling = 2, .arithmetic = true}},
        {"colour arithmetic-coded progressive", {.progressive = true, .arithmetic = true}},
        {"grey in 704 scans, one bit of one coefficient each", {.components = 1, .progressive = true, .everyBitAlone = true}},
        {"colour 1 x 1", {.hSampling = 2, .vSampling = 2, .width = 1, .height = 1}},
        {"colour 4:2:0, odd sides", {.hSampling = 2, .vSampling = 2, .width = 17, .height = 9}},
        {"grey 1 x 40", {.components = 1, .width = 1, .height = 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = LibjpegFile(c.form);
        Decoded expected;
        ASSERT_TRUE(LibjpegDecode(file, expected));
        // Confirms that libjpeg wrote the form asked for before the codec is judged by it.
        ASSERT_EQ(expected.progressive, c.form.progressive ? TRUE : FALSE);

        JpegInfo info;
        std::string reason;
        ASSERT_EQ(ReadJpegInfo(file, info, reason), JpegResult::Ok) << reason;
        EXPECT_EQ(info.width, expected.width);
        EXPECT_EQ(info.height, expected.height);
        // The header reader must report the component count the file was written with.
        EXPECT_EQ(info.channels, c.form.components);

        CSampleImage image;
        ImageMetadata metadata;
        ASSERT_EQ(DecodeJpeg(file, image, metadata, reason), JpegResult::Ok) << reason;
        const SampleView& view = image.View();
        EXPECT_EQ(view.width, c.form.width);
        EXPECT_EQ(view.height, c.form.height);
        EXPECT_EQ(view.channels, c.form.components);
        EXPECT_EQ(view.depth, 8);
        // The codec must give libjpeg's own samples byte for byte, not merely close ones.
        EXPECT_EQ(Samples(view), expected.samples);
        // libjpeg writes a JFIF header of 1:1 without a unit, which says nothing of resolution.
        EXPECT_TRUE(metadata.Empty());
    }
}

TEST(JpegCodec, WritesAnFThatReadsBackUnflippedUnswapped)
{
    Bytes f = FSamples();
    const Bytes file = Encoded(ViewOf(f, 3, 5, 3), 100);
    CSampleImage image;
    ImageMetadata metadata;
    std::string reason;
    ASSERT_EQ(DecodeJpeg(file, image, metadata, reason), JpegResult::Ok) << reason;
    ASSERT_EQ(image.View().width, 3);
    ASSERT_EQ(image.View().height, 5);
    ASSERT_EQ(image.View().channels, 3);
    // Even at quality 100 a sample may move by a few steps; a flip, a shifted row or swapped
    // channels would move some by 255.
    EXPECT_LE(MostDifference(Samples(image.View()), f), 3);
}

// Quality 100 without chroma subsampling: every sample within a few steps of its source, at
// every small size, whatever the source's stride; libjpeg reads the file as baseline 4:4:4.
TEST(JpegCodec, WritesGreyAndColourThatReadBackCloseAtEverySize)
{
    const auto roundTrip = [](int channels, std::int32_t width, std::int32_t height, std::size_t padding) {
        const Bytes picture = Picture(width, height, channels, static_cast<std::uint32_t>(width * 13 + height));
        // A stride wider than the row by padding bytes.
        SampleView source{nullptr, width, height, channels, 8, static_cast<std::size_t>(width * channels) + padding};
        // Padding is filled with 0xA5 and the rows copied in below, so an encoder that reads the
        // stride wrong picks up samples unlike the picture's.
        Bytes stored(source.stride * static_cast<std::size_t>(height), 0xA5);
        source.data = stored.data();
        for (std::int32_t y = 0; y < height; ++y)
            std::memcpy(stored.data() + static_cast<std::size_t>(y) * source.stride, picture.data() + static_cast<std::size_t>(y * width * channels),
                        static_cast<std::size_t>(width * channels));
        const Bytes file = Encoded(source, 100);
        Decoded seen;
        ASSERT_TRUE(LibjpegDecode(file, seen));
        EXPECT_FALSE(seen.progressive);
        EXPECT_FALSE(seen.arithmetic);
        for (int c = 0; c < channels; ++c)
            EXPECT_EQ(seen.sampling[c], 0x11) << c;

        CSampleImage image;
        ImageMetadata metadata;
        std::string reason;
        ASSERT_EQ(DecodeJpeg(file, image, metadata, reason), JpegResult::Ok) << reason;
        ASSERT_EQ(image.View().width, width);
        ASSERT_EQ(image.View().height, height);
        ASSERT_EQ(image.View().channels, channels);
        // Colour is rounded to 8 bits as YCbCr, and blue takes 1.772 times the error of Cb.
        EXPECT_LE(MostDifference(Samples(image.View()), picture), channels == 1 ? 1 : 4);
    };
    for (const int channels : {1, 3}) {
        // Sizes from 1 x 11 to 11 x 1, so every width and height below 12 is tried, none a
        // multiple of 8 but 8 itself.
        for (std::int32_t size = 1; size <= 11; ++size) {
            for (const std::size_t padding : {0, 5}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(size) + " x " + std::to_string(12 - size) + ", padding " +
                             std::to_string(padding));
                roundTrip(channels, size, 12 - size, padding);
            }
        }
    }
}

// The quality goes into the quantisation tables as libjpeg scales its standard ones: the
// luminance table's DC entry is 16 at 50.
TEST(JpegCodec, WritesAtTheQualityAsked)
{
    struct Case
    {
        int quality;
        UINT16 firstQuantum;
    };
    // Below 50 libjpeg scales the table by 5000 / quality percent, from 50 up by 200 - 2 *
    // quality: the DC base 16 becomes 8 at 75 and 32 at 25; quality 1 gives 800, held to 255 by
    // baseline tables, and 100 gives 0, raised to 1.
    const Case cases[] = {{100, 1}, {75, 8}, {50, 16}, {25, 32}, {1, 255}};
    Bytes picture = Picture(16, 16, 3, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        Decoded seen;
        ASSERT_TRUE(LibjpegDecode(Encoded(ViewOf(picture, 16, 16, 3), c.quality), seen));
        EXPECT_EQ(seen.firstQuantum, c.firstQuantum);
    }
}

TEST(JpegCodec, WritesMetadataThatReadsBack)
{
    std::mt19937 generator(5);
    ImageMetadata full;
    // One APP2 marker holds 65533 bytes, 14 of them the chunk header, so 100000 bytes need two
    // chunks.
    full.icc.resize(100000);  // two APP2 chunks
    for (auto& byte : full.icc)
        byte = static_cast<std::uint8_t>(generator());
    full.exif = {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0xFF, 0xD9};  // a marker's bytes inside, as EXIF thumbnails hold
    full.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    // Only comments read back from a JPEG, in order and empty ones included; the Description entry
    // is not written.
    full.texts = {{"Comment", "first, with \xC3\xA9"}, {"Description", "not a JPEG's"}, {"Comment", ""}};
    full.resolution = {300, 150, ResolutionUnit::Inch};

    struct Case
    {
        const char* name;
        Resolution written;
        Resolution read;  // unit 0 and 1:1 when none
        UINT8 unit;       // what libjpeg reads
        UINT16 x;
        UINT16 y;
    };
    const Resolution none;
    // 3937.008 and 11811.02 dots per metre times 0.0254 are 100 and 300 dots per inch. An aspect
    // of 1:1 without a unit reads as none, while 5:5 stays as written. 0.2 and 70000 are clamped
    // to 1 and 65535.
    const Case cases[] = {
        {"dots per inch", {300, 150, ResolutionUnit::Inch}, {300, 150, ResolutionUnit::Inch}, 1, 300, 150},
        {"dots per centimetre", {118, 59, ResolutionUnit::Centimetre}, {118, 59, ResolutionUnit::Centimetre}, 2, 118, 59},
        {"per metre, into dots per inch", {3937.008, 11811.02, ResolutionUnit::Metre}, {100, 300, ResolutionUnit::Inch}, 1, 100, 300},
        {"an aspect ratio", {2, 1, ResolutionUnit::None}, {2, 1, ResolutionUnit::None}, 0, 2, 1},
        {"an aspect ratio of 5 to 5", {5, 5, ResolutionUnit::None}, {5, 5, ResolutionUnit::None}, 0, 5, 5},
        {"an aspect ratio of 1 to 1", {1, 1, ResolutionUnit::None}, none, 0, 1, 1},
        {"none", none, none, 0, 1, 1},
        {"clamped into 1..65535", {0.2, 70000, ResolutionUnit::Inch}, {1, 65535, ResolutionUnit::Inch}, 1, 1, 65535},
    };
    Bytes picture = Picture(9, 7, 3, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMetadata written = full;
        written.resolution = c.written;
        const Bytes file = Encoded(ViewOf(picture, 9, 7, 3), 90, written);
        Decoded seen;
        ASSERT_TRUE(LibjpegDecode(file, seen));
        // The ICC profile must arrive as two chunks whatever the resolution.
        EXPECT_EQ(seen.iccChunks, 2);
        EXPECT_EQ(seen.densityUnit, c.unit);
        EXPECT_EQ(seen.xDensity, c.x);
        EXPECT_EQ(seen.yDensity, c.y);

        CSampleImage image;
        ImageMetadata read;
        std::string reason;
        ASSERT_EQ(DecodeJpeg(file, image, read, reason), JpegResult::Ok) << reason;
        EXPECT_EQ(read.icc, full.icc);
        EXPECT_EQ(read.exif, full.exif);
        EXPECT_EQ(read.xmp, full.xmp);
        const std::vector<std::pair<std::string, std::string>> comments = {{"Comment", "first, with \xC3\xA9"}, {"Comment", ""}};
        EXPECT_EQ(read.texts, comments);
        EXPECT_EQ(read.resolution.x, c.read.x);
        EXPECT_EQ(read.resolution.y, c.read.y);
        EXPECT_EQ(read.resolution.unit, c.read.unit);
        EXPECT_EQ(read.orientation, 0);
    }
}

// What no single marker holds is left out, and the rest of the metadata still written.
TEST(JpegCodec, LeavesOutMetadataNoMarkerHolds)
{
    struct Case
    {
        const char* name;
        std::size_t exif;
        std::size_t xmp;
        std::size_t comment;
        bool fits;
    };
    // Each fitting size is the most one marker's 65533 bytes hold after that kind's header: 6
    // bytes for EXIF, 29 for XMP, none for a comment; one byte more must leave the item out.
    const Case cases[] = {
        {"EXIF of one marker", 65527, 0, 0, true},
        {"EXIF beyond one marker", 65528, 0, 0, false},
        {"XMP of one marker", 0, 65504, 0, true},
        {"XMP beyond one marker", 0, 65505, 0, false},
        {"a comment of one marker", 0, 0, 65533, true},
        {"a comment beyond one marker", 0, 0, 65534, false},
    };
    Bytes picture = Picture(4, 4, 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMetadata written;
        written.exif.assign(c.exif, 'e');
        written.xmp.assign(c.xmp, 'x');
        if (c.comment != 0)
            written.texts = {{"Comment", std::string(c.comment, 'c')}};
        // The resolution lives in the JFIF header, so reading 72 back shows the rest was still
        // written when an item was dropped.
        written.resolution = {72, 72, ResolutionUnit::Inch};
        CSampleImage image;
        ImageMetadata read;
        std::string reason;
        ASSERT_EQ(DecodeJpeg(Encoded(ViewOf(picture, 4, 4, 1), 90, written), image, read, reason), JpegResult::Ok) << reason;
        EXPECT_EQ(read.exif, c.fits ? written.exif : std::vector<std::uint8_t>{});
        EXPECT_EQ(read.xmp, c.fits ? written.xmp : std::string{});
        // Exactly one comment comes back when a comment was written and fitted, none otherwise.
        EXPECT_EQ(read.texts.size(), c.fits && c.comment != 0 ? 1u : 0u);
        EXPECT_EQ(read.resolution.x, 72);
    }
}

// Comments as libjpeg writes them: UTF-8 kept, other bytes taken as Latin-1, a C writer's
// terminating NUL dropped; every one of them, up to the bound on kept markers.
TEST(JpegCodec, ReadsCommentsLibjpegWrites)
{
    struct Case
    {
        const char* name;
        std::string comment;
        int comments;
        std::string text;  // each comment as read
    };
    // 0xE9 is é in Latin-1 and is read as its UTF-8 form, C3 A9; 4096 comments are the most kept,
    // and the refusal test tries 4097.
    const Case cases[] = {
        {"ASCII", "made by libjpeg", 1, "made by libjpeg"},
        {"UTF-8", "caf\xC3\xA9", 1, "caf\xC3\xA9"},
        {"Latin-1", "caf\xE9", 1, "caf\xC3\xA9"},
        {"terminated by NUL", std::string("C\0", 2), 1, "C"},
        {"empty", "", 1, ""},
        {"4096 of them", "x", 4096, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = LibjpegFile({.components = 1, .width = 8, .height = 8, .data = c.comment, .markers = c.comments});
        CSampleImage image;
        ImageMetadata read;
        std::string reason;
        ASSERT_EQ(DecodeJpeg(file, image, read, reason), JpegResult::Ok) << reason;
        ASSERT_EQ(read.texts.size(), static_cast<std::size_t>(c.comments));
        // Every comment in a case is the same, so the first stands for all of them.
        EXPECT_EQ(read.texts.front(), std::make_pair(std::string("Comment"), c.text));
    }
}

TEST(JpegCodec, RefusesBrokenAndUnsupportedFilesWithAReason)
{
    // A 40 x 32 colour file in 4:2:0 that is valid; the cases below break copies of it in chosen
    // places.
    const Bytes valid = LibjpegFile({.hSampling = 2, .vSampling = 2, .width = 40, .height = 32});
    const std::size_t sof = MarkerAt(valid, 0xC0);
    const std::size_t sos = MarkerAt(valid, 0xDA);
    ASSERT_LT(sos, valid.size());
    // The first byte of entropy data, just past the SOS segment.
    const std::size_t data = sos + 2 + (std::size_t{valid[sos + 2]} << 8 | valid[sos + 3]);
    // Halfway through the scan, moved on until neither byte at the cut is 0xFF, so the cut and the
    // end marker placed there split no stuffed byte or marker.
    std::size_t middle = (data + valid.size()) / 2;
    while (valid[middle - 1] == 0xFF || valid[middle] == 0xFF)
        ++middle;
    const auto cut = [&](std::size_t size) { return Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size)); };
    // One comment past the bound the codec keeps.
    const Bytes manyComments = LibjpegFile({.components = 1, .width = 8, .height = 8, .data = "x", .markers = 4097});

    struct Case
    {
        const char* name;
        Bytes file;
        JpegResult result;
        const char* reason;  // part of it: the library's words, or ours
    };
    // Offsets in SOF: +1 is its code, so 0xC3 makes it lossless, and +4 its precision. Turning
    // DQT's code into COM (0xFE) leaves the table undefined.
    const Case cases[] = {
        {"empty", {}, JpegResult::NotJpeg, ""},
        {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, JpegResult::NotJpeg, ""},
        {"the start marker alone", {0xFF, 0xD8, 0xFF}, JpegResult::Damaged, "Premature end of JPEG file"},
        {"CMYK", LibjpegFile({.components = 4}), JpegResult::Unsupported, "CMYK JPEG images are not supported"},
        {"YCCK", LibjpegFile({.components = 4, .stored = JCS_YCCK}), JpegResult::Unsupported, "CMYK JPEG images are not supported"},
        {"12-bit samples", Replaced(valid, sof + 4, 1, {12}), JpegResult::Unsupported, "Unsupported JPEG data precision 12"},
        {"a precision JPEG has not", Replaced(valid, sof + 4, 1, {93}), JpegResult::Damaged, "Unsupported JPEG data precision 93"},
        {"lossless", Replaced(valid, sof + 1, 1, {0xC3}), JpegResult::Unsupported, "Unsupported JPEG process: SOF type 0xc3"},
        {"cut before the first scan", cut(sos), JpegResult::Damaged, "Premature end of JPEG file"},
        {"cut inside the scan", cut(middle), JpegResult::Damaged, "Premature end of JPEG file"},
        {"cut before the end marker", cut(valid.size() - 2), JpegResult::Damaged, "Premature end of JPEG file"},
        {"garbage after the start marker", {0xFF, 0xD8, 0xFF, 'g', 'a', 'r', 'b', 'a', 'g', 'e'}, JpegResult::Damaged, "Unsupported marker type 0x67"},
        {"garbage between markers", Replaced(valid, sof, 0, {'j', 'u', 'n', 'k'}), JpegResult::Damaged, "4 extraneous bytes before marker 0xc0"},
        {"an end marker inside the scan", Replaced(valid, middle, 2, {0xFF, 0xD9}), JpegResult::Damaged, "premature end of data segment"},
        {"no quantisation table", Replaced(valid, MarkerAt(valid, 0xDB) + 1, 1, {0xFE}), JpegResult::Damaged, "Quantization table 0x00 was not defined"},
        {"2090 scans", LibjpegFile({.progressive = true, .everyBitAlone = true, .width = 8, .height = 8}), JpegResult::Damaged,
         "too many scans: more than 1000"},
        {"4097 comments", manyComments, JpegResult::Damaged, "more than 4096 APP1, APP2 and COM markers"},
        // libjpeg reads on after it, as after a length of 2.
        {"4097 comments, the first of length 0", Replaced(manyComments, MarkerAt(manyComments, 0xFE), 5, {0xFF, 0xFE, 0, 0}), JpegResult::Damaged,
         "more than 4096 APP1, APP2 and COM markers"},
        {"an ICC chunk 2 of 2 alone", LibjpegFile({.marker = JPEG_APP0 + 2, .data = std::string("ICC_PROFILE\0\2\2icc", 17), .markers = 1}),
         JpegResult::Damaged, "Corrupt JPEG data: bad ICC marker"},
        {"an ICC chunk twice", LibjpegFile({.marker = JPEG_APP0 + 2, .data = std::string("ICC_PROFILE\0\1\1icc", 17), .markers = 2}),
         JpegResult::Damaged, "Corrupt JPEG data: bad ICC marker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LibjpegFile gives an empty file when libjpeg refuses a form, which would quietly turn a
        // case into "not a JPEG".
        ASSERT_FALSE(c.file.empty() && c.result != JpegResult::NotJpeg);
        CSampleImage image;
        ImageMetadata metadata;
        // A failed decode must leave the caller's metadata as it was.
        metadata.xmp = "kept";
        std::string reason;
        EXPECT_EQ(DecodeJpeg(c.file, image, metadata, reason), c.result);
        // An empty expected reason is found in any string, so for the NotJpeg cases only the
        // result is checked.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(image.Empty());
        EXPECT_EQ(metadata.xmp, "kept");
        // Every failure has a message; Ok has none, checked after the loop.
        EXPECT_NE(JpegMessage(c.result), nullptr);
    }
    EXPECT_EQ(JpegMessage(JpegResult::Ok), nullptr);
}

// The header alone: what the caller sizes its reading by. The picture's data need not be there.
TEST(JpegCodec, ReadsTheHeaderAlone)
{
    const Bytes colour = LibjpegFile({.progressive = true, .width = 31, .height = 7});
    const Bytes grey = LibjpegFile({.components = 1, .width = 5, .height = 60});
    // Cuts the file just after the first SOS segment, so nothing of the entropy data is left.
    const auto header = [](const Bytes& file) {
        const std::size_t sos = MarkerAt(file, 0xDA);
        return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sos + 2 + (std::size_t{file[sos + 2]} << 8 | file[sos + 3])));
    };
    struct Case
    {
        const char* name;
        Bytes file;
        JpegResult result;
        JpegInfo info;
    };
    const Case cases[] = {
        {"colour", colour, JpegResult::Ok, {31, 7, 3}},
        {"colour, up to the first scan's data", header(colour), JpegResult::Ok, {31, 7, 3}},
        {"grey", grey, JpegResult::Ok, {5, 60, 1}},
        {"grey, up to the first scan's data", header(grey), JpegResult::Ok, {5, 60, 1}},
        {"grey, ending inside the first scan's header", Bytes(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(MarkerAt(grey, 0xDA) + 6)),
         JpegResult::Damaged, {}},
        {"CMYK", LibjpegFile({.components = 4}), JpegResult::Unsupported, {}},
        {"not a JPEG", {'P', '5', ' '}, JpegResult::NotJpeg, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegInfo info;
        std::string reason;
        EXPECT_EQ(ReadJpegInfo(c.file, info, reason), c.result) << reason;
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(info.height, c.info.height);
        EXPECT_EQ(info.channels, c.info.channels);
        // A reason is given for damaged and unsupported files only, never for Ok or a file that is
        // not a JPEG.
        EXPECT_EQ(reason.empty(), c.result == JpegResult::Ok || c.result == JpegResult::NotJpeg) << reason;
    }
}

// A picture that claims more pixels than the caller allows is refused from its header, before
// any pixel memory is taken: what the fuzzer relies on.
TEST(JpegCodec, ALimitRefusesLargerPicturesBeforeDecoding)
{
    const Bytes file = LibjpegFile({.progressive = true, .width = 40, .height = 30});
    struct Case
    {
        std::uint64_t limit;
        JpegResult result;
    };
    // A limit of 0 sets no bound; 1200 pixels is exactly 40 x 30 and is allowed, one fewer is not.
    const Case cases[] = {{0, JpegResult::Ok}, {40 * 30, JpegResult::Ok}, {40 * 30 - 1, JpegResult::TooLarge}, {1, JpegResult::TooLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        CSampleImage image;
        ImageMetadata metadata;
        std::string reason;
        EXPECT_EQ(DecodeJpeg(file, image, metadata, reason, c.limit), c.result);
        EXPECT_EQ(image.Empty(), c.result != JpegResult::Ok);
        // On refusal the reason is the picture's sides, width first.
        EXPECT_EQ(reason, c.result == JpegResult::TooLarge ? "40 x 30" : "");
    }
}

TEST(JpegCodec, RefusesToWriteWhatJpegCannotHold)
{
    // Large enough for every view below, the 65501-wide row included.
    Bytes samples(65501 * 4 * 2, 0x80);
    struct Case
    {
        const char* name;
        SampleView view;
        int quality;
    };
    // Two and four channels, 16-bit depth, no data, a width one past libjpeg's 65500 limit, and
    // quality outside 1..100 are each refused.
    const Case cases[] = {
        {"grey and alpha", {samples.data(), 4, 4, 2, 8, 8}, 90},
        {"RGBA", {samples.data(), 4, 4, 4, 8, 16}, 90},
        {"16-bit grey", {samples.data(), 4, 4, 1, 16, 8}, 90},
        {"16-bit RGB", {samples.data(), 4, 4, 3, 16, 24}, 90},
        {"no samples", {nullptr, 4, 4, 3, 8, 12}, 90},
        {"wider than JPEG allows", {samples.data(), 65501, 1, 3, 8, 65501 * 3}, 90},
        {"quality 0", {samples.data(), 4, 4, 3, 8, 12}, 0},
        {"quality 101", {samples.data(), 4, 4, 3, 8, 12}, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MallocBytes file;
        std::size_t size = 0;
        std::string reason;
        EXPECT_EQ(EncodeJpeg(c.view, JpegOptions{c.quality}, ImageMetadata{}, file, size, reason), JpegResult::CannotEncode);
        EXPECT_FALSE(reason.empty());
        // After a refusal the caller gets no buffer to free.
        EXPECT_TRUE(file == nullptr);
    }
}
