// The batch tool's PNM codec: every layout it writes reads back the same at every small size;
// hand-written files of each form read as the format defines them; broken files refused with a
// reason, and before any memory is taken where the header alone shows it.
#include "tools/impulse/PnmCodec.h"

#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Views the string's characters as unsigned bytes without copying, so the span is only valid while
// the string lives. The length comes from size(), not from a terminator, so the "s" literals below
// keep their embedded zero bytes.
std::span<const std::uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}


// Turns each sample into one char, one byte per sample, so it suits only samples of 0 to 255, such
// as the 8-bit RGB ones that follow P6 and P7 headers below.
std::string AsBytes(const std::vector<std::uint32_t>& samples)
{
    return std::string(samples.begin(), samples.end());
}

}  // namespace

TEST(PnmCodec, WritesEveryLayoutThatReadsBackTheSameAtEverySize)
{
    // One written layout: channel count, bits per sample, the form asked of the encoder, and a
    // printf pattern for the exact header expected.
    struct Case
    {
        int channels;
        int depth;
        PnmForm form;
        const char* header;  // of width and height
    };
    // Natural form gives P5 for one channel and P6 for three, and P7 for two and four because
    // those carry alpha. Pam form gives P7 for every count, with TUPLTYPE chosen by channels.
    // MAXVAL is 255 for 8 bits and 65535 for 16.
    const Case cases[] = {
        {1, 8, PnmForm::Natural, "P5\n%d %d\n255\n"},
        {3, 8, PnmForm::Natural, "P6\n%d %d\n255\n"},
        {2, 8, PnmForm::Natural, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"},
        {4, 8, PnmForm::Natural, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"},
        {1, 16, PnmForm::Natural, "P5\n%d %d\n65535\n"},
        {3, 16, PnmForm::Natural, "P6\n%d %d\n65535\n"},
        {2, 16, PnmForm::Natural, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"},
        {4, 16, PnmForm::Natural, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"},
        {1, 8, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"},
        {3, 8, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"},
        {2, 8, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"},
        {4, 8, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"},
        {1, 16, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n"},
        {3, 16, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n"},
        {2, 16, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"},
        {4, 16, PnmForm::Pam, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"},
    };
    // An ASSERT ends the size, not the test.
    const auto roundTrip = [](const Case& c, int width, int height, std::size_t padding) {
        // The last field is the stride. It stays 0 here and is set on the next line, once RowBytes
        // can be asked of the view.
        SampleView source{nullptr, width, height, c.channels, c.depth, 0};
        // RowBytes is the packed row, since the expected file size below counts only those bytes
        // per row. Padding 3 puts bytes the writer must skip between rows.
        source.stride = source.RowBytes() + padding;
        // Padding bytes the writer must not copy.
        std::vector<std::uint8_t> pixels(source.stride * static_cast<std::size_t>(height), 0xA5);
        source.data = pixels.data();
        // Seeding from the size makes each size's samples repeatable. Every case and both paddings
        // at one size draw the same sequence.
        std::mt19937 generator(static_cast<std::uint32_t>(width * 100 + height));
        // Masking with MaxSample keeps each random value in range: up to 255 at 8 bits and 65535
        // at 16, which are also the maxvals the decoder must report.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    source.SetSample(x, y, ch, generator() & source.MaxSample());
        // The ends of the range, where scaling or byte order would show.
        source.SetSample(0, 0, 0, 0);
        // At 1 x 1 with one channel, both writes hit the same sample and this later one wins, so
        // that image holds the maximum only.
        source.SetSample(width - 1, height - 1, c.channels - 1, source.MaxSample());

        // EncodePnm allocates the file and reports its length through size.
        LargeArray<std::uint8_t> file;
        std::size_t size = 0;
        ASSERT_EQ(EncodePnm(source, c.form, file, size), PnmResult::Ok);
        char header[200];
        // snprintf returns the header's length. Two-digit sizes keep the longest P7 pattern well
        // under 200 characters.
        const int length = std::snprintf(header, sizeof header, c.header, width, height);
        ASSERT_GE(size, static_cast<std::size_t>(length));
        // Compares exactly the header bytes, taken from the start of the file.
        EXPECT_EQ(std::string(file.get(), file.get() + length), header);
        // A file of header plus packed rows and nothing more shows that no padding byte and no
        // trailing byte was written.
        EXPECT_EQ(size, static_cast<std::size_t>(length) + source.RowBytes() * static_cast<std::size_t>(height));

        CSampleImage back;
        PnmDecoded decoded;
        // On failure the decoder's reason is printed with the assertion.
        ASSERT_EQ(DecodePnm({file.get(), size}, back, decoded), PnmResult::Ok) << decoded.reason;
        EXPECT_EQ(decoded.maxval, source.MaxSample());
        // The file holds one image, so nothing may be flagged as following it.
        EXPECT_FALSE(decoded.moreFollows);
        const SampleView& view = back.View();
        EXPECT_EQ(view.width, width);
        EXPECT_EQ(view.height, height);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.depth, c.depth);
        // The samples are compared through each view, so the decoded image's stride may differ
        // from the padded source's.
        EXPECT_EQ(AllSamples(view), AllSamples(source));
    };
    // 16 layouts times 11 x 11 sizes times 2 paddings gives 3872 round trips.
    for (const auto& c : cases) {
        for (int width = 1; width <= 11; ++width) {
            for (int height = 1; height <= 11; ++height) {
                for (const std::size_t padding : {0, 3}) {
                    // The first two characters of the pattern are the signature, such as "P6", so
                    // a failure names the form, the layout, the size and the padding.
                    SCOPED_TRACE(std::string(c.header, 2) + " " + std::to_string(c.channels) + " x " + std::to_string(c.depth) + " bits, " +
                                 std::to_string(width) + " x " + std::to_string(height) + ", padding " + std::to_string(padding));
                    roundTrip(c, width, height, padding);
                }
            }
        }
    }
}

TEST(PnmCodec, ReadsEveryFormAsTheFormatDefinesIt)
{
    // The F picture's samples as raw 8-bit bytes, used as the body of the P6 and P7 cases.
    const std::string f = AsBytes(FSamples());
    // Depth and maxval differ here: depth is the bits per sample of the decoded image, while
    // maxval is the one the file declares.
    struct Case
    {
        const char* name;
        std::string file;
        std::int32_t width;
        std::int32_t height;
        int channels;
        int depth;
        std::uint32_t maxval;
        std::vector<std::uint32_t> samples;
        bool moreFollows = false;
    };
    // Samples are scaled from the file's maxval to 255 when maxval is at most 255, and to 65535
    // above that. For example, maxval 15 turns 7 into 7 x 255 / 15 = 119. PBM is inverted, so 1
    // reads as 0 and 0 as 255, while PAM BLACKANDWHITE keeps 0 as black. A P4 row takes whole
    // bytes: width 10 uses 2 bytes per row, and the last 6 bits of each row are ignored.
    const Case cases[] = {
        {"P1, comments between and after numbers", "P1\n# a comment\n3# width\n2\n1 0 1\n0 1 0\n", 3, 2, 1, 8, 1, {0, 255, 0, 255, 0, 255}},
        {"P1, digits without spaces", "P1 3 2\n101\n010", 3, 2, 1, 8, 1, {0, 255, 0, 255, 0, 255}},
        {"P4, width 10, padding bits set", "P4\n10 2\n\xB3\x7F\x00\xC0"s, 10, 2, 1, 8, 1,
         {0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0}},
        {"P4, width 1", "P4 1 3\n\x80\x7F\xFF", 1, 3, 1, 8, 1, {0, 255, 0}},
        {"P2, maxval 1", "P2\n2 1\n1\n0 1\n", 2, 1, 1, 8, 1, {0, 255}},
        {"P2, maxval 15", "P2 4 1 15 0 7 8 15\n", 4, 1, 1, 8, 15, {0, 119, 136, 255}},
        // 1.275, 2.55, 25.5, 253.725: rounded to nearest, halves up.
        {"P2, maxval 200", "P2 5 1 200\n1 2 20 199 200\n", 5, 1, 1, 8, 200, {1, 3, 26, 254, 255}},
        // 65.535, 131.07, 32767.5, 65469.465.
        {"P2, maxval 1000", "P2 5 1 1000\n1 2 500 999 1000\n", 5, 1, 1, 16, 1000, {66, 131, 32768, 65469, 65535}},
        {"P2, maxval 65535", "P2 2 1 65535\n65535 256\n", 2, 1, 1, 16, 65535, {65535, 256}},
        // The data's first byte is a newline: only one byte ends the header.
        {"P5, comment after maxval", "P5\n3 1\n255#c\n\n\x80\xFF", 3, 1, 1, 8, 255, {10, 128, 255}},
        {"P5, maxval 15", "P5 2 1 15\n\x07\x0F", 2, 1, 1, 8, 15, {119, 255}},
        {"P5, maxval 1000", "P5 2 1 1000\n\x00\x01\x01\xF4"s, 2, 1, 1, 16, 1000, {66, 32768}},
        {"P5, maxval 65535 big-endian", "P5 2 1 65535\n\x12\x34\xFF\x00"s, 2, 1, 1, 16, 65535, {0x1234, 0xFF00}},
        {"P3, F",
         "P3\n# F\n3 5\n255\n"
         "255 0 0  255 0 0  255 0 0\n"
         "255 0 0  0 0 255  0 0 255\n"
         "255 0 0  255 0 0  0 0 255\n"
         "255 0 0  0 0 255  0 0 255\n"
         "255 0 0  0 0 255  0 0 255\n",
         3, 5, 3, 8, 255, FSamples()},
        {"P6, F", "P6 3 5 255\n" + f, 3, 5, 3, 8, 255, FSamples()},
        {"P7 RGB, F", "P7\nWIDTH 3\nHEIGHT 5\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + f, 3, 5, 3, 8, 255, FSamples()},
        {"P7 GRAYSCALE_ALPHA, comment and blank line",
         "P7\n# c\n\n WIDTH 2\nHEIGHT 1\t\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x0A\x14\x1E\x28", 2, 1, 2, 8, 255,
         {10, 20, 30, 40}},
        {"P7 BLACKANDWHITE, 0 black", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"s, 2, 1, 1, 8, 1, {0, 255}},
        {"P7 BLACKANDWHITE_ALPHA", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\x01\x00"s, 1, 1, 2, 8, 1,
         {255, 0}},
        {"P7 RGB_ALPHA, maxval 65535", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x04\x05\x06\xFF\xFE",
         1, 1, 4, 16, 65535, {0x0102, 0x0304, 0x0506, 0xFFFE}},
        {"P7 RGB, maxval 15", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 15\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x0F", 1, 1, 3, 8, 15, {17, 34, 255}},
        {"P7 without TUPLTYPE, by DEPTH", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x01\x02\x03", 1, 1, 3, 8, 255, {1, 2, 3}},
        {"P7 unknown TUPLTYPE, by DEPTH", "P7\nTUPLTYPE FOO\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\x01\x02", 1, 1, 2, 8, 255, {1, 2}},
        {"whitespace and a comment after the image", "P2 1 1 255 7\n\n# end\n", 1, 1, 1, 8, 255, {7}},
        {"a second raw image", "P5 1 1 255\n\x07P5 1 1 255\n\x08", 1, 1, 1, 8, 255, {7}, true},
        {"a second plain image", "P2 1 1 255 7\nP2 1 1 255 8\n", 1, 1, 1, 8, 255, {7}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleImage image;
        PnmDecoded decoded;
        ASSERT_EQ(DecodePnm(BytesOf(c.file), image, decoded), PnmResult::Ok) << decoded.reason;
        // The reported form must equal the signature's digit, so a P7 file reads as 7 even when
        // its TUPLTYPE names an older kind.
        EXPECT_EQ(decoded.form, c.file[1] - '0');
        EXPECT_EQ(decoded.maxval, c.maxval);
        // The two files holding a second image must set moreFollows, while the samples checked are
        // the first image's alone.
        EXPECT_EQ(decoded.moreFollows, c.moreFollows);
        const SampleView& view = image.View();
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        EXPECT_EQ(view.channels, c.channels);
        EXPECT_EQ(view.depth, c.depth);
        EXPECT_EQ(AllSamples(view), c.samples);
    }
}

// A refusal names what is wrong and leaves no picture; a header that promises more than the
// limit or than the file holds is refused before any memory is taken.
TEST(PnmCodec, RefusesBrokenFilesWithAReason)
{
    // The start of a PAM header shared by most PAM cases below, each adding its own remaining
    // lines.
    const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\n";
    struct Case
    {
        const char* name;
        std::string file;
        std::uint64_t maxPixels;
        PnmResult result;
        const char* reason;
    };
    // NotPnm cases give no reason. A limit of 0 refuses nothing by size here, since 2147483647 x 1
    // gets as far as the data. The limit is inclusive: 3 x 2 is 6 pixels, so a limit of 6 passes
    // and 5 refuses. 20000 x 20000 is exactly 400000000 pixels, so it passes the size check and
    // fails only on the missing data. A minus sign counts as a non-digit, so negative sizes fail
    // as characters.
    const Case cases[] = {
        {"empty", "", 0, PnmResult::NotPnm, ""},
        {"signature alone", "P6", 0, PnmResult::NotPnm, ""},
        {"P8", "P8\n1 1\n255\n\x01", 0, PnmResult::NotPnm, ""},
        {"no whitespace after the signature", "P5#\n1 1\n255\n\x01", 0, PnmResult::NotPnm, ""},
        {"no maxval", "P6\n3 2\n", 0, PnmResult::Damaged, "the header ends early"},
        {"nothing after maxval", "P5 1 1 255", 0, PnmResult::Damaged, "the header ends early"},
        {"a comment after maxval to the end", "P5 1 1 255#", 0, PnmResult::Damaged, "the header ends early"},
        {"a letter in a number", "P5 1x 1 255\n\x01", 0, PnmResult::Damaged, "a character other than a digit in the header"},
        {"a negative width", "P5 -1 1 255\n\x01", 0, PnmResult::Damaged, "a character other than a digit in the header"},
        {"raw data short", "P5 2 2 255\n\x01\x02\x03", 0, PnmResult::Damaged, "the data ends early"},
        {"16-bit data short by a byte", "P5 1 1 65535\n\x01", 0, PnmResult::Damaged, "the data ends early"},
        {"P4 data short", "P4 9 2\n\x01\x02\x03", 0, PnmResult::Damaged, "the data ends early"},
        {"P1 data short", "P1 2 2 1 0 1", 0, PnmResult::Damaged, "the data ends early"},
        {"P2 data short", "P2 2 2 255\n1 2 3\n", 0, PnmResult::Damaged, "the data ends early"},
        {"P3 data short", "P3 1 1 255\n1 2", 0, PnmResult::Damaged, "the data ends early"},
        {"maxval 0", "P5 1 1 0\n\x00"s, 0, PnmResult::Damaged, "maxval 0"},
        {"maxval 65536", "P5 1 1 65536\n\x00\x00"s, 0, PnmResult::Damaged, "maxval above 65535"},
        {"plain sample above maxval", "P2 1 1 255\n256\n", 0, PnmResult::Damaged, "a sample above maxval 255"},
        {"P3 sample above maxval", "P3 1 1 100\n0 0 101\n", 0, PnmResult::Damaged, "a sample above maxval 100"},
        {"raw sample above maxval", "P5 1 1 15\n\x10", 0, PnmResult::Damaged, "a sample above maxval 15"},
        {"16-bit sample above maxval", "P5 1 1 1000\n\x03\xE9", 0, PnmResult::Damaged, "a sample above maxval 1000"},
        {"PBM sample 2", "P1 2 1 0 2\n", 0, PnmResult::Damaged, "a PBM sample other than 0 or 1"},
        {"a letter in the data", "P2 2 1 255\n1x 2\n", 0, PnmResult::Damaged, "a character other than a digit in the data"},
        {"width 0", "P5 0 1 255\n\x01", 0, PnmResult::Damaged, "width 0"},
        {"height 0", "P5 1 0 255\n\x01", 0, PnmResult::Damaged, "height 0"},
        {"width beyond int32", "P5 2147483648 1 255\n\x01", 0, PnmResult::TooLarge, "a width above 2147483647"},
        {"height of 23 digits", "P5 1 99999999999999999999999 255\n\x01", 0, PnmResult::TooLarge, "a height above 2147483647"},
        {"width int32's largest", "P5 2147483647 1 255\n\x01", 0, PnmResult::Damaged, "the data ends early"},
        {"20000 x 20000 above the limit", "P5 20000 20000 255\n", 1000000, PnmResult::TooLarge, "20000 x 20000"},
        {"20000 x 20000 at the limit", "P5 20000 20000 255\n", 400000000, PnmResult::Damaged, "the data ends early"},
        {"3 x 2 at the limit", "P5 3 2 255\n123456", 6, PnmResult::Ok, ""},
        {"3 x 2 above the limit", "P5 3 2 255\n123456", 5, PnmResult::TooLarge, "3 x 2"},
        {"P7 and more on its line", "P7 332\n", 0, PnmResult::Damaged, "more than P7 on the first line"},
        {"PAM without ENDHDR", pam + "DEPTH 1\nMAXVAL 255\n", 0, PnmResult::Damaged, "the header ends early"},
        {"PAM without WIDTH", "P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01", 0, PnmResult::Damaged, "the PAM header lacks WIDTH"},
        {"PAM without MAXVAL", pam + "DEPTH 1\nENDHDR\n\x01", 0, PnmResult::Damaged, "the PAM header lacks MAXVAL"},
        {"PAM WIDTH twice", pam + "WIDTH 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01", 0, PnmResult::Damaged, "WIDTH given twice"},
        {"PAM DEPTH not a number", pam + "DEPTH 1x\nMAXVAL 255\nENDHDR\n\x01", 0, PnmResult::Damaged, "DEPTH is not a number"},
        {"PAM unknown line", pam + "DEPTH 1\nMAXVAL 255\nCOLOURS 3\nENDHDR\n\x01", 0, PnmResult::Damaged, "an unknown PAM header line"},
        {"PAM DEPTH 5", pam + "DEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x02\x03\x04\x05", 0, PnmResult::Damaged, "a DEPTH other than 1 to 4"},
        {"PAM DEPTH 3, GRAYSCALE", pam + "DEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x01\x02\x03", 0, PnmResult::Damaged,
         "DEPTH 3 does not match TUPLTYPE GRAYSCALE"},
        {"PAM DEPTH 3, RGB_ALPHA", pam + "DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03", 0, PnmResult::Damaged,
         "DEPTH 3 does not match TUPLTYPE RGB_ALPHA"},
        {"PAM data short", pam + "DEPTH 4\nMAXVAL 255\nENDHDR\n\x01\x02\x03", 0, PnmResult::Damaged, "the data ends early"},
        {"PAM BLACKANDWHITE sample 2", pam + "DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x02", 0, PnmResult::Damaged,
         "a sample above maxval 1"},
        {"PAM WIDTH beyond int32", "P7\nWIDTH 4294967296\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01", 0, PnmResult::TooLarge,
         "a width above 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleImage image;
        PnmDecoded decoded;
        // The fourth argument is the pixel limit checked in the cases above.
        EXPECT_EQ(DecodePnm(BytesOf(c.file), image, decoded, c.maxPixels), c.result);
        EXPECT_EQ(decoded.reason, c.reason);
        // The image must stay empty exactly when decoding is refused, including for the too-large
        // and damaged cases.
        EXPECT_EQ(image.Empty(), c.result != PnmResult::Ok);
        // Every refusal has a message, and only Ok has none.
        EXPECT_EQ(PnmMessage(c.result) == nullptr, c.result == PnmResult::Ok);
    }
}

TEST(PnmCodec, RefusesToWriteAViewOfNoKnownLayout)
{
    std::uint8_t pixels[64] = {};
    // Each view breaks one rule: null data; 5 channels; 12 bits per sample; width 0; and a stride
    // of 5 where 2 pixels of 3 one-byte channels need 6.
    const SampleView cases[] = {
        {nullptr, 2, 2, 1, 8, 2},
        {pixels, 2, 2, 5, 8, 10},
        {pixels, 2, 2, 1, 12, 4},
        {pixels, 0, 2, 1, 8, 2},
        {pixels, 2, 2, 3, 8, 5},
    };
    for (const auto& view : cases) {
        LargeArray<std::uint8_t> file;
        std::size_t size = 0;
        EXPECT_EQ(EncodePnm(view, PnmForm::Natural, file, size), PnmResult::CannotEncode);
        // A refusal leaves the file unallocated and the size at 0.
        EXPECT_EQ(file.get(), nullptr);
        EXPECT_EQ(size, 0u);
    }
}
