#include "shared/image/RgbaImage.h"
#include "shared/image/VectorKernel.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>

TEST(RgbaImage, StartsEmptyWithOpaqueAlpha)
{
    const CRgbaImage image;
    EXPECT_EQ(image.m_pData, nullptr);
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_EQ(image.m_nAlpha, 255);
}

TEST(RgbaImage, CreateRefusesSizesBelowOneAndKeepsThePicture)
{
    CRgbaImage image;
    MakeF(image, 10, 10);
    CRgbaImage before;
    MakeF(before, 10, 10);
    const std::uint32_t* pixels = image.m_pData;
    const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {INT_MIN, 1}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_FALSE(image.Create(w, h));
        EXPECT_EQ(image.m_pData, pixels);
        EXPECT_TRUE(SameColours(image, before));
    }
}

TEST(RgbaImage, CreateGivesTheRequestedSize)
{
    CRgbaImage image;
    ASSERT_TRUE(image.Create(10, 10));
    ASSERT_TRUE(image.Create(10, 10));
    ASSERT_TRUE(image.Create(3, 7));
    EXPECT_NE(image.m_pData, nullptr);
    EXPECT_EQ(image.m_nWidth, 3);
    EXPECT_EQ(image.m_nHeight, 7);
}

TEST(RgbaImage, FailedAllocationEmptiesTheRecordWithoutThrowing)
{
    const std::pair<int, int> sizes[] = {{1 << 30, 1 << 30}, {INT_MAX, INT_MAX}, {INT_MAX, 1 << 28}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        CRgbaImage image;
        MakeF(image, 10, 10);
        EXPECT_FALSE(image.Create(w, h));
        EXPECT_EQ(image.m_pData, nullptr);
        EXPECT_EQ(image.m_nWidth, 0);
        EXPECT_EQ(image.m_nHeight, 0);
    }
}

TEST(RgbaImage, ClearZeroesEveryByteAndLeavesAnEmptyRecordAlone)
{
    CRgbaImage empty;
    empty.Clear();
    EXPECT_EQ(empty.m_pData, nullptr);

    CRgbaImage image;
    MakeF(image, 2, 2);
    image.Clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image.m_pData[i], 0u);
}

TEST(RgbaImage, CopyImageGivesTheSizeAndEveryPixelInAnArrayOfItsOwn)
{
    CRgbaImage source;
    MakeRandom(source, 7, 5, 3, 10);
    CRgbaImage copy;
    MakeF(copy, 2, 2);
    copy.m_nAlpha = 9;
    ASSERT_TRUE(CopyImage(source, copy));
    EXPECT_NE(copy.m_pData, source.m_pData);
    EXPECT_TRUE(SamePixels(copy, source));
    EXPECT_EQ(copy.m_nAlpha, 9);
    EXPECT_TRUE(CopyImage(copy, copy));
    EXPECT_TRUE(SamePixels(copy, source));

    // An empty source leaves the record as it was.
    const CRgbaImage empty;
    const std::uint32_t* pixels = copy.m_pData;
    EXPECT_FALSE(CopyImage(empty, copy));
    EXPECT_EQ(copy.m_pData, pixels);
    EXPECT_TRUE(SamePixels(copy, source));
}

// A kernel the library has not built is never chosen, whatever the processor has: it falls
// back to the next narrower one.
TEST(VectorKernel, NeverResolvesToAKernelTheLibraryLacks)
{
    struct Case
    {
        VectorKernel requested;
        bool avx2Built;
        bool avx512Built;
    };
    const Case cases[] = {
        {VectorKernel::Avx512, true, false}, {VectorKernel::Avx512, false, false}, {VectorKernel::Best, false, false},
        {VectorKernel::Avx2, false, true},   {VectorKernel::Best, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.requested) << " avx2 " << c.avx2Built << " avx512 " << c.avx512Built);
        const VectorKernel resolved = ResolveKernel(c.requested, c.avx2Built, c.avx512Built);
        EXPECT_TRUE(resolved != VectorKernel::Avx2 || c.avx2Built);
        EXPECT_TRUE(resolved != VectorKernel::Avx512 || c.avx512Built);
        EXPECT_NE(resolved, VectorKernel::Best);
        if (c.requested != VectorKernel::Best) {
            EXPECT_FALSE(KernelAvailable(c.requested, c.avx2Built, c.avx512Built));
        }
    }
    EXPECT_EQ(ResolveKernel(VectorKernel::Portable, true, true), VectorKernel::Portable);
    // AVX2 asked of a library with both kernels is never widened to AVX-512.
    EXPECT_NE(ResolveKernel(VectorKernel::Avx2, true, true), VectorKernel::Avx512);
}
