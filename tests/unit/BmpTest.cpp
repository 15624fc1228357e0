/*
 * Tests 24-bit BMP reading and writing in two ways: through CRgbaImage's file routines LoadBmp and
 * SaveBmp, and through the in-memory codec EncodeBmp and DecodeBmp. Several tests feed the same
 * bytes to both and expect the same bytes, pixels or result. The fixture gives each test a
 * temporary folder and records the message boxes shown, so a test compares the texts the user
 * would read. Files come either from saving a picture or from BmpBuilder, whose header fields a
 * case edits before Build. A refused load or decode must leave the target picture as it was.
 */
#include "platform/core/CFile.h"
#include "shared/image/BmpCodec.h"
#include "shared/image/RgbaImage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

namespace {

class BmpTest : public testing::Test
{
protected:
    // Loads the file's bytes into `image` and returns the result; messages are recorded.
    bool Load(const Bytes& file, CRgbaImage& image)
    {
        // The bytes always go to the same name, so each call replaces the previous case's file.
        WriteAll(dir.Path("in.bmp"), file);
        return image.LoadBmp(dir.WidePath("in.bmp"));
    }

    TempDir dir;
    // Collects the message boxes shown while the fixture lives; tests clear it between cases when
    // each case needs its own messages.
    RecordingMessages messages;
};

// The stored row length in bytes for a 24-bit row: three bytes a pixel, rounded up to a multiple
// of four.
std::uint32_t Stride(std::int32_t width)
{
    // For width 5: 15 + 3 = 18, 18 / 4 = 4, times 4 = 16, so one padding byte; width 4 gives
    // exactly 12.
    return (3 * static_cast<std::uint32_t>(width) + 3) / 4 * 4;
}

}  // namespace

TEST_F(BmpTest, RoundTripsEveryWidthAndHeightUpToEleven)
{
    // Then widths around the sixteen pixels that the vector conversion moves at once.
    std::vector<int> widths = {15, 16, 17, 31, 32, 33, 47, 48, 49, 67};
    for (int w = 1; w <= 11; ++w)
        widths.push_back(w);
    // An ASSERT ends the size, not the test.
    const auto roundTrip = [&](int w, int h) {
        CRgbaImage original;
        MakeRandom(original, w, h, static_cast<std::uint32_t>(w * 100 + h), 7);
        ASSERT_TRUE(original.SaveBmp(dir.WidePath("rt.bmp")));
        const Bytes file = ReadAll(dir.Path("rt.bmp"));
        // 54 header bytes, then one padded row for each of the h rows.
        ASSERT_EQ(file.size(), 54 + Stride(w) * h);
        // The pixel bytes must be the rows stored bottom-up, each followed by Stride(w) - 3w
        // padding bytes.
        EXPECT_EQ(Bytes(file.begin() + 54, file.end()), StoreRows(original, false, Stride(w) - 3 * w));

        // The codec on memory gives the very bytes the file routine wrote.
        LargeArray<std::uint8_t> encoded;
        std::size_t size = 0;
        ASSERT_EQ(EncodeBmp(original, encoded, size), BmpResult::Ok);
        EXPECT_EQ(Bytes(encoded.get(), encoded.get() + size), file);

        CRgbaImage loaded;
        ASSERT_TRUE(loaded.LoadBmp(dir.WidePath("rt.bmp")));
        EXPECT_TRUE(SameColours(loaded, original));
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(loaded.m_pData[i] >> 24, 255u);
        CRgbaImage decoded;
        ASSERT_EQ(DecodeBmp(file, decoded), BmpResult::Ok);
        // Decoding from memory must give the same pixels as loading from the file, alpha included.
        EXPECT_TRUE(SamePixels(decoded, loaded));
    };
    for (int w : widths) {
        for (int h = 1; h <= 11; ++h) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            roundTrip(w, h);
        }
    }
    // No size along the way may have shown a message.
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(BmpTest, WritesTheOnePixelFileByteForByte)
{
    CRgbaImage image;
    image.Create(1, 1);
    // The alpha 99 is not stored; only blue, green and red reach the file.
    image.m_pData[0] = Rgba(10, 20, 30, 99);
    ASSERT_TRUE(image.SaveBmp(dir.WidePath("one.bmp")));
    // bfSize 58 is 54 header bytes plus one 4-byte row; 0x0EC4 is 3780 pixels a metre.
    const Bytes expected = {
        'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
        40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,      // size, width, height, planes, bits
        0, 0, 0, 0, 4, 0, 0, 0, 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,  // compression, S, 3780 dpm x2
        0, 0, 0, 0, 0, 0, 0, 0,                                // colours used, important
        30, 20, 10, 0,                                         // blue, green, red, padding
    };
    EXPECT_EQ(ReadAll(dir.Path("one.bmp")), expected);
}

TEST_F(BmpTest, ReadsBothRowOrdersAndAnyPaddingIntoTheSamePicture)
{
    CRgbaImage f;
    // The source picture is 5 wide, so a row holds 15 pixel bytes; one padding byte makes the
    // usual 16, and six rows make 96.
    MakeF(f, 5, 6);
    struct Case
    {
        const char* name;
        bool topDown;
        std::uint32_t padding;   // bytes after each stored row
        std::uint32_t extra;     // bytes after the last row, counted in S
        bool sizeFromFileSize;   // biSizeImage 0
    };
    // Padding 2 gives 17 x 6 = 102 bytes, six (H) more than 96; padding 3 gives 108, twelve (2H)
    // more; an extra 5 after the last row stays below H.
    const Case cases[] = {
        {"bottom-up", false, 1, 0, false},
        {"top-down", true, 1, 0, false},
        {"size from bfSize", false, 1, 0, true},
        {"excess below H is ignored", false, 1, 5, false},
        {"excess of H widens every row", false, 2, 0, false},
        {"excess of 2H widens by two", true, 3, 0, false},
        {"no padding at all", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative height marks the rows as stored top-down.
        BmpBuilder b(5, c.topDown ? -6 : 6);
        b.pixels = StoreRows(f, c.topDown, c.padding);
        b.pixels.insert(b.pixels.end(), c.extra, 0xEE);
        b.sizeImage = c.sizeFromFileSize ? 0 : static_cast<std::uint32_t>(b.pixels.size());
        // The file size always counts the 54 header bytes plus every pixel byte, extra bytes
        // included, so a case with S 0 takes S from it.
        b.fileSize = 54 + static_cast<std::uint32_t>(b.pixels.size());
        CRgbaImage loaded;
        EXPECT_TRUE(Load(b.Build(), loaded));
        EXPECT_TRUE(SameColours(loaded, f));
        CRgbaImage decoded;
        EXPECT_EQ(DecodeBmp(b.Build(), decoded), BmpResult::Ok);
        EXPECT_TRUE(SameColours(decoded, f));
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(BmpTest, SkipsALongerInfoHeader)
{
    CRgbaImage f;
    MakeF(f, 4, 5);
    for (std::uint32_t infoSize : {108u, 124u}) {
        SCOPED_TRACE(infoSize);
        BmpBuilder b(4, 5);
        b.infoSize = infoSize;
        // The pixel data starts right after the 14-byte file header and the longer info header.
        b.offBits = 14 + infoSize;
        b.pixels = StoreRows(f, false, 0);
        b.fileSize = b.offBits + b.sizeImage;
        CRgbaImage loaded;
        EXPECT_TRUE(Load(b.Build(), loaded));
        EXPECT_TRUE(SameColours(loaded, f));
    }
}

TEST_F(BmpTest, RefusesBadFilesWithTheirMessageAndKeepsThePicture)
{
    using HeaderEdit = std::function<void(BmpBuilder&)>;
    using FileEdit = std::function<void(Bytes&)>;
    // The two identity edits leave the header or the built bytes as they are, for cases that
    // change only the other.
    const HeaderEdit asBuilt = [](BmpBuilder&) {};
    const FileEdit whole = [](Bytes&) {};
    struct Case
    {
        const char* name;
        HeaderEdit header;
        FileEdit file;
        BmpResult result;     // the codec's, on the same bytes in memory
        const char* message;  // null: refused without a message
    };
    const char* notBmp = "The file is not of a BMP type!";
    const char* incomplete = "The image data is incomplete!";
    const Case cases[] = {
        {"wrong magic", [](BmpBuilder& b) { b.type = 0x4D43; }, whole, BmpResult::NotBmp, notBmp},
        {"empty file", asBuilt, [](Bytes& f) { f.clear(); }, BmpResult::NotBmp, notBmp},
        {"ends in the file header", asBuilt, [](Bytes& f) { f.resize(10); }, BmpResult::NotBmp, notBmp},
        {"ends in the info header", asBuilt, [](Bytes& f) { f.resize(40); }, BmpResult::NotBmp, notBmp},
        {"32 bits", [](BmpBuilder& b) { b.bitCount = 32; }, whole, BmpResult::Not24Bit, "The image is not of 24-bit format!"},
        {"8 bits, compressed", [](BmpBuilder& b) { b.bitCount = 8; b.compression = 1; }, whole, BmpResult::Not24Bit, "The image is not of 24-bit format!"},
        {"bit fields", [](BmpBuilder& b) { b.compression = 3; }, whole, BmpResult::NotUncompressed, "The image is not of uncompressed format!"},
        {"width 0", [](BmpBuilder& b) { b.width = 0; }, whole, BmpResult::NoPixels, nullptr},
        {"width -1", [](BmpBuilder& b) { b.width = -1; }, whole, BmpResult::NoPixels, nullptr},
        {"height 0", [](BmpBuilder& b) { b.height = 0; }, whole, BmpResult::NoPixels, nullptr},
        {"height INT_MIN", [](BmpBuilder& b) { b.height = INT_MIN; }, whole, BmpResult::NoPixels, nullptr},
        {"S below 3WH", [](BmpBuilder& b) { b.sizeImage = 3 * 3 * 4 - 1; }, whole, BmpResult::Incomplete, incomplete},
        {"S from bfSize below 3WH", [](BmpBuilder& b) { b.sizeImage = 0; b.fileSize = 54 + 35; }, whole, BmpResult::Incomplete, incomplete},
        {"bfSize below bfOffBits", [](BmpBuilder& b) { b.sizeImage = 0; b.fileSize = 10; }, whole, BmpResult::Incomplete, incomplete},
        {"ends before the last pixel", asBuilt, [](Bytes& f) { f.resize(f.size() - 4); }, BmpResult::Incomplete, incomplete},
        {"pixel data past the end", [](BmpBuilder& b) { b.offBits = 5000; }, [](Bytes& f) { f.resize(60); }, BmpResult::Incomplete, incomplete},
        {"claims a huge picture", [](BmpBuilder& b) { b.width = 1 << 20; b.height = 1 << 10; b.sizeImage = 0xFFFFFFFF; }, whole, BmpResult::Incomplete, incomplete},
        {"claims a huge height", [](BmpBuilder& b) { b.height = INT_MAX; b.sizeImage = 0; b.fileSize = 0xFFFFFFFF; }, whole, BmpResult::Incomplete, incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRgbaImage image;
        MakeF(image, 6, 7);
        CRgbaImage before;
        MakeF(before, 6, 7);
        // A 3 x 4 picture needs 3WH = 36 pixel bytes, so an S of 35 falls one short.
        BmpBuilder b(3, 4);
        c.header(b);
        Bytes file = b.Build();
        c.file(file);
        // Cleared each case, so the check below sees only this case's messages.
        messages.messages.clear();
        EXPECT_FALSE(Load(file, image));
        // A refused load shows exactly the case's message, or none when the case's message is
        // null.
        EXPECT_EQ(messages.Texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (c.message && !messages.messages.empty()) {
            EXPECT_EQ(messages.messages[0].type, MB_ICONERROR);
        }
        // The picture made before the load must survive a refused load unchanged.
        EXPECT_TRUE(SameColours(image, before));

        // The codec on the same bytes must give the case's result and also leave the picture
        // unchanged.
        EXPECT_EQ(DecodeBmp(file, image), c.result);
        // The codec's message for the result must be the text LoadBmp showed; a null message on
        // either side compares as an empty string.
        EXPECT_EQ(BmpMessage(c.result) ? std::string(CString(BmpMessage(c.result)).ToUtf8()) : "", c.message ? c.message : "");
        EXPECT_TRUE(SameColours(image, before));
    }
}

// What the writer refuses before it allocates anything: a record without pixels, and one whose
// file could not state its own size in 32 bits. The records only claim their sizes: a refusal
// never reads a pixel.
TEST(BmpCodec, EncodingRefusesWhatNoFileCanHold)
{
    struct Case
    {
        bool pixels;
        std::int32_t width, height;
        BmpResult result;
    };
    // A record with a null pointer, zero width or negative height counts as having no pixels; the
    // last two are only too large to describe.
    const Case cases[] = {
        {false, 0, 0, BmpResult::NoPixels},
        {true, 0, 5, BmpResult::NoPixels},
        {true, 5, -1, BmpResult::NoPixels},
        {true, 21846, 65535, BmpResult::TooLarge},  // 54 + 65540 x 65535 bytes: just over 4 GiB
        {true, INT_MAX, 2, BmpResult::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::uint32_t pixel = 0;
        CRgbaImage claimed;
        // Points at one local pixel; the claimed sizes are never read, so the pointer only has to
        // be non-null.
        claimed.m_pData = c.pixels ? &pixel : nullptr;
        claimed.m_nWidth = c.width;
        claimed.m_nHeight = c.height;
        LargeArray<std::uint8_t> bytes;
        std::size_t size = 0;
        EXPECT_EQ(EncodeBmp(claimed, bytes, size), c.result);
        // A refusal leaves the output buffer unallocated.
        EXPECT_FALSE(bytes);
        claimed.m_pData = nullptr;  // not the record's to free
    }
}

TEST_F(BmpTest, AHeaderClaimingGigabytesReadsOnlyWhatTheFileHolds)
{
    BmpBuilder b(1, 1);
    // With one 1-pixel row the single stored row is 3 bytes plus 1 padding byte, all present.
    b.sizeImage = 0xFFFFFFFF;  // 4 GiB claimed, 4 bytes present: the one row is complete
    b.pixels = {30, 20, 10, 0};
    CRgbaImage image;
    ASSERT_TRUE(Load(b.Build(), image));
    // Stored as blue 30, green 20, red 10, the pixel reads back as red 10, green 20, blue 30.
    EXPECT_EQ(image.m_pData[0], Rgba(10, 20, 30));
    CRgbaImage decoded;
    ASSERT_EQ(DecodeBmp(b.Build(), decoded), BmpResult::Ok);
    EXPECT_EQ(decoded.m_pData[0], Rgba(10, 20, 30));
    // A lost final padding is no error either.
    BmpBuilder cut(2, 2);
    Bytes file = cut.Build();
    file.resize(file.size() - 2);
    EXPECT_TRUE(Load(file, image));
    EXPECT_EQ(DecodeBmp(file, decoded), BmpResult::Ok);
    EXPECT_TRUE(messages.messages.empty());
}

// A held file cannot be saved over; readers share it.
TEST_F(BmpTest, MissingOrHeldFilesCannotBeOpened)
{
    CRgbaImage image;
    // A missing file fails with the same open message as the held cases below.
    EXPECT_FALSE(image.LoadBmp(dir.WidePath("missing.bmp")));
    CRgbaImage f;
    MakeF(f, 3, 3);
    ASSERT_TRUE(f.SaveBmp(dir.WidePath("held.bmp")));
    {
        CFile holder;
        ASSERT_TRUE(holder.Open(dir.WidePath("held.bmp"), CFile::modeRead));
        // Another reader holding the file does not stop a load.
        EXPECT_TRUE(image.LoadBmp(dir.WidePath("held.bmp")));
        EXPECT_FALSE(f.SaveBmp(dir.WidePath("held.bmp")));
    }
    {
        CFile saver;
        ASSERT_TRUE(saver.Open(dir.WidePath("held.bmp"), CFile::modeCreate | CFile::modeWrite));
        // A file opened for writing cannot be loaded while the writer holds it.
        EXPECT_FALSE(image.LoadBmp(dir.WidePath("held.bmp")));
    }
    EXPECT_FALSE(f.SaveBmp(CString::FromUtf8(dir.path())));  // a folder
    // Four failed opens: the missing file, the save while read-held, the load while write-held,
    // and the save to the folder.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(4, "Cannot open a file!"));
    // With both holders closed the file loads again.
    EXPECT_TRUE(image.LoadBmp(dir.WidePath("held.bmp")));
}

// A read the system fails (not the end of a file): the process's own memory file, whose first
// bytes lie at an address that is never mapped, reports EIO.
TEST_F(BmpTest, AReadErrorIsToldAsSuch)
{
    CRgbaImage image;
    MakeF(image, 3, 3);
    CRgbaImage before;
    MakeF(before, 3, 3);
    EXPECT_FALSE(image.LoadBmp(u"/proc/self/mem"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot read a file!"});
    // A failed read keeps the picture as it was.
    EXPECT_TRUE(SameColours(image, before));
}

TEST_F(BmpTest, SavingOverALongerFileReplacesItCompletely)
{
    WriteAll(dir.Path("long.bmp"), Bytes(1000, 0xAB));
    CRgbaImage f;
    MakeF(f, 5, 4);
    ASSERT_TRUE(f.SaveBmp(dir.WidePath("long.bmp")));
    // 5 pixels a row is 16 stored bytes, so 4 rows give 118 bytes and none of the old 1000 remain.
    EXPECT_EQ(ReadAll(dir.Path("long.bmp")).size(), 54u + 16 * 4);
}

TEST_F(BmpTest, ASaveThatFailsPartWayLeavesTheOldFileIntact)
{
    const Bytes old(3000, 0x5A);
    WriteAll(dir.Path("keep.bmp"), old);
    CRgbaImage big;
    // 64 pixels a row is 192 bytes, so the file would be 54 + 192 x 64 = 12342 bytes, well past
    // the 1 KiB limit.
    MakeRandom(big, 64, 64, 1);
    // Files may grow to 1 KiB only: the write fails after the first kilobyte.
    const int code = RunInChild(
        [&] {
            RecordingMessages childMessages;
            const bool saved = big.SaveBmp(dir.WidePath("keep.bmp"));
            const bool toldUser = childMessages.Texts() == std::vector<std::string>{"Cannot write a file!"};
            // The child reports success only if the save failed and showed exactly the write
            // message.
            return !saved && toldUser ? 0 : 1;
        },
        {.fileSize = 1024});
    EXPECT_EQ(code, 0);
    // The old 3000 bytes must still be in place after the child's failed save.
    EXPECT_EQ(ReadAll(dir.Path("keep.bmp")), old);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no half-written file left behind
}

TEST_F(BmpTest, WritesBlueGreenRedAndPadsWithZeros)
{
    struct Case
    {
        int width;
        std::size_t stride;
    };
    // Width 4 needs 12 bytes and no padding; widths 1, 2, 3 and 5 round 3, 6, 9 and 15 up to 4, 8,
    // 12 and 16.
    const Case cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    // An ASSERT ends the row, not the test.
    const auto written = [&](const Case& c) {
        CRgbaImage image;
        ASSERT_TRUE(image.Create(c.width, 2));
        for (int i = 0; i < c.width * 2; ++i)
            image.m_pData[i] = Rgba(10, 20, 30, 0);
        ASSERT_TRUE(image.SaveBmp(dir.WidePath("s.bmp")));
        const Bytes file = ReadAll(dir.Path("s.bmp"));
        ASSERT_EQ(file.size(), 54 + 2 * c.stride);
        for (std::size_t row = 0; row < 2; ++row) {
            const std::size_t at = 54 + row * c.stride;
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(file[at + 3 * x], 30);
                EXPECT_EQ(file[at + 3 * x + 1], 20);
                EXPECT_EQ(file[at + 3 * x + 2], 10);
            }
            // Every byte between the last pixel and the row's end must be zero.
            for (std::size_t p = 3 * c.width; p < c.stride; ++p)
                EXPECT_EQ(file[at + p], 0);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        written(c);
    }
}
