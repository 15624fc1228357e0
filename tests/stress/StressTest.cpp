// The operations and the file code pushed past everyday use: long runs against the plain
// forms, the largest picture the format can describe, and saves into places that fail.

#include "mottlix/noise/NoiseCorruption.h"
#include "quelmar/filter/MedianFilter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

TEST(Stress, AHundredFilterPassesEqualAHundredPlainPasses)
{
    // Each pass works on the one before: the first difference ends its size, not the test.
    const auto passes = [](int w, int h) {
        CRgbaImage fast, plain;
        MakeRandom(fast, w, h, 99, 17);
        MakeRandom(plain, w, h, 99, 17);
        for (int pass = 0; pass < 100; ++pass) {
            ASSERT_TRUE(FilterImage(fast));
            ASSERT_TRUE(FilterImageReference(plain));
            ASSERT_TRUE(SamePixels(fast, plain)) << "pass " << pass;
        }
    };
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1, 40}, std::pair{64, 3}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        passes(w, h);
    }
}

TEST(Stress, AThousandCorruptionsKeepTheGeneratorInStep)
{
    CRgbaImage source, fast, plain;
    MakeRandom(source, 61, 17, 5, 200);
    fast.Create(61, 17);
    plain.Create(61, 17);
    CNoiseGenerator fastGenerator, plainGenerator;
    for (int run = 0; run < 1000; ++run) {
        const int level = (run * 37) % 101;
        CorruptImage(source, fast, level, fastGenerator);
        CorruptImageReference(source, plain, level, plainGenerator);
        ASSERT_EQ(fastGenerator.GetState(), plainGenerator.GetState()) << "run " << run;
        ASSERT_TRUE(SamePixels(fast, plain)) << "run " << run << " at level " << level;
    }
}

// Pictures larger than the memory there is are refused cleanly: without the file's buffer, with
// the reader's message; without the pixel array, silently, the record left empty.
TEST(Stress, PicturesLargerThanMemoryAreRefusedCleanly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#endif
    TempDir dir;
    struct Case
    {
        std::int32_t width, height;
        const char* message;  // null: refused by the pixel array, without a message
    };
    // The largest picture the format can describe (S just below 4 GiB), and one whose file
    // buffer fits under the cap while its pixel array does not.
    const Case cases[] = {{46000, 31000, "Cannot allocate memory for an image!"}, {14000, 14000, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        BmpBuilder b = BmpBuilder::Sparse(c.width, c.height);
        b.pixels = {1, 2, 3};
        ASSERT_TRUE(b.WriteSparse(dir.Path("huge.bmp")));
        const int result = RunInChild(
            [&] {
                RecordingMessages messages;
                CRgbaImage image;
                MakeF(image, 4, 4);
                const bool loaded = image.LoadBmp(dir.WidePath("huge.bmp"));
                const auto expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
                const bool empty = image.m_pData == nullptr && image.m_nWidth == 0 && image.m_nHeight == 0;
                return !loaded && messages.Texts() == expected && empty == (c.message == nullptr) ? 0 : 1;
            },
            {.addressSpace = (rlim_t{5} << 30) / 4});  // 1.25 GiB
        EXPECT_EQ(result, 0);
    }
}

TEST(Stress, ASaveIntoAFullPlaceSaysSoAndKeepsTheOldFile)
{
    TempDir dir;
    const std::string mountPoint = dir.Path("small");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    const int result = InPrivateMounts([&] {
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        const Bytes old(20000, 0x33);
        WriteAll(mountPoint + "/keep.bmp", old);
        CRgbaImage big;
        MakeRandom(big, 150, 150, 3);  // 66 KiB of pixels: cannot fit beside the old file
        RecordingMessages messages;
        const bool saved = big.SaveBmp(CString::FromUtf8(mountPoint + "/keep.bmp"));
        const bool told = messages.Texts() == std::vector<std::string>{"Cannot write a file!"};
        const bool intact = ReadAll(mountPoint + "/keep.bmp") == old;
        return !saved && told && intact ? 0 : 1;
    });
    if (result < 0)
        GTEST_SKIP() << "this machine does not allow private mounts";
    EXPECT_EQ(result, 0);
}

TEST(Stress, ASaveIntoAReadOnlyPlaceSaysSoAndKeepsTheOldFile)
{
    TempDir dir;
    const Bytes old(100, 0x44);
    WriteAll(dir.Path("keep.bmp"), old);
    const std::string folder = dir.path();
    const int result = InPrivateMounts([&] {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 77;
        CRgbaImage f;
        MakeF(f, 8, 8);
        RecordingMessages messages;
        const bool savedOver = f.SaveBmp(CString::FromUtf8(folder + "/keep.bmp"));
        const bool savedNew = f.SaveBmp(CString::FromUtf8(folder + "/new.bmp"));
        const bool told = messages.Texts() == std::vector<std::string>(2, "Cannot open a file!");
        return !savedOver && !savedNew && told && ReadAll(folder + "/keep.bmp") == old ? 0 : 1;
    });
    if (result < 0)
        GTEST_SKIP() << "this machine does not allow private mounts";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new.bmp")));
}
