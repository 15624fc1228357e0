/*
 * Unit tests for the shared image code: how CRgbaImage is created, cleared and copied, how a
 * vector kernel is chosen from what the library was built with, and how ReduceImage averages
 * blocks with and without a thread pool. Each test builds its own images, some with helpers from
 * the test support header, and checks the record's fields and pixel words directly. Failing calls
 * must leave the record either as it was or empty, as each test states.
 */
#include "shared/image/ReducedImage.h"
#include "shared/image/RgbaImage.h"
#include "shared/image/VectorKernel.h"
#include "shared/parallel/CThreadPool.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

TEST(RgbaImage, StartsEmptyWithOpaqueAlpha)
{
    // A default record owns no pixels, yet its alpha already starts at 255.
    const CRgbaImage image;
    EXPECT_EQ(image.m_pData, nullptr);
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_EQ(image.m_nAlpha, 255);
}

TEST(RgbaImage, CreateRefusesSizesBelowOneAndKeepsThePicture)
{
    CRgbaImage image;
    // image and before are built the same way by MakeF, so before is the reference for each
    // refused call below.
    MakeF(image, 10, 10);
    CRgbaImage before;
    MakeF(before, 10, 10);
    // The pixel pointer is kept so the test can show that a refused Create neither frees nor
    // replaces the array.
    const std::uint32_t* pixels = image.m_pData;
    // Zero, negative and INT_MIN sides, for each dimension in turn; INT_MIN also catches code that
    // negates or subtracts before it checks.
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
    // Creating at the size the record already has, and then at a new size, must both succeed.
    ASSERT_TRUE(image.Create(10, 10));
    ASSERT_TRUE(image.Create(3, 7));
    EXPECT_NE(image.m_pData, nullptr);
    EXPECT_EQ(image.m_nWidth, 3);
    EXPECT_EQ(image.m_nHeight, 7);
}

TEST(RgbaImage, FailedAllocationEmptiesTheRecordWithoutThrowing)
{
    // Each product of the sides is far beyond the int range (2^60 for the first), so the
    // allocation cannot succeed and Create must report it by returning false, not by throwing.
    const std::pair<int, int> sizes[] = {{1 << 30, 1 << 30}, {INT_MAX, INT_MAX}, {INT_MAX, 1 << 28}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        CRgbaImage image;
        MakeF(image, 10, 10);
        EXPECT_FALSE(image.Create(w, h));
        // Unlike a refused size, a failed allocation leaves no picture behind: the old 10 x 10
        // array is gone and the sides are zero.
        EXPECT_EQ(image.m_pData, nullptr);
        EXPECT_EQ(image.m_nWidth, 0);
        EXPECT_EQ(image.m_nHeight, 0);
    }
}

TEST(RgbaImage, ClearZeroesEveryByteAndLeavesAnEmptyRecordAlone)
{
    CRgbaImage empty;
    // Clear on a record without pixels must not touch a null pointer.
    empty.Clear();
    EXPECT_EQ(empty.m_pData, nullptr);

    CRgbaImage image;
    MakeF(image, 2, 2);
    image.Clear();
    // A 2 x 2 image has four 32-bit pixel words, alpha included, and every one must be zero.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image.m_pData[i], 0u);
}

TEST(RgbaImage, CopyImageGivesTheSizeAndEveryPixelInAnArrayOfItsOwn)
{
    CRgbaImage source;
    MakeRandom(source, 7, 5, 3, 10);
    CRgbaImage copy;
    MakeF(copy, 2, 2);
    // CopyImage copies sides and pixels but not m_nAlpha, so the target's 9 must survive.
    copy.m_nAlpha = 9;
    ASSERT_TRUE(CopyImage(source, copy));
    EXPECT_NE(copy.m_pData, source.m_pData);
    EXPECT_TRUE(SamePixels(copy, source));
    EXPECT_EQ(copy.m_nAlpha, 9);
    // Copying a record onto itself must succeed and keep every pixel.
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
    // Which kernel is asked for, and which of the two wide kernels the library was built with.
    struct Case
    {
        VectorKernel requested;
        bool avx2Built;
        bool avx512Built;
    };
    // Every case except the two Best ones asks for a kernel the library lacks, which the
    // availability check in the loop relies on.
    const Case cases[] = {
        {VectorKernel::Avx512, true, false}, {VectorKernel::Avx512, false, false}, {VectorKernel::Best, false, false},
        {VectorKernel::Avx2, false, true},   {VectorKernel::Best, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.requested) << " avx2 " << c.avx2Built << " avx512 " << c.avx512Built);
        const VectorKernel resolved = ResolveKernel(c.requested, c.avx2Built, c.avx512Built);
        // Read as an implication: the result may be Avx2 only if the AVX2 kernel was built; the
        // next line does the same for AVX-512.
        EXPECT_TRUE(resolved != VectorKernel::Avx2 || c.avx2Built);
        EXPECT_TRUE(resolved != VectorKernel::Avx512 || c.avx512Built);
        // Best is only a request; it must always resolve to a real kernel.
        EXPECT_NE(resolved, VectorKernel::Best);
        if (c.requested != VectorKernel::Best) {
            // Each non-Best request in the table names a missing kernel, so KernelAvailable must
            // say no.
            EXPECT_FALSE(KernelAvailable(c.requested, c.avx2Built, c.avx512Built));
        }
    }
    EXPECT_EQ(ResolveKernel(VectorKernel::Portable, true, true), VectorKernel::Portable);
    // AVX2 asked of a library with both kernels is never widened to AVX-512.
    EXPECT_NE(ResolveKernel(VectorKernel::Avx2, true, true), VectorKernel::Avx512);
}

namespace {

// Each form returns its kernel's rank, so the value a chosen pointer returns shows which form For
// picked.
int FormPortable() { return 0; }
int FormSse2() { return 1; }
int FormAvx2() { return 2; }
int FormAvx512() { return 3; }

}  // namespace

// The forms of a kernel give the one ResolveKernel names, a missing one never.
TEST(VectorKernel, KernelFormsGiveTheResolvedFormOrTheNarrowerOne)
{
    using Fn = int (*)();
    // Forms complete, without both wide kernels, with the portable one alone, and without AVX-512;
    // the portable form is never null.
    const KernelForms<Fn> sets[] = {
        {FormPortable, FormSse2, FormAvx2, FormAvx512}, {FormPortable, FormSse2, nullptr, nullptr},
        {FormPortable, nullptr, nullptr, nullptr},      {FormPortable, FormSse2, FormAvx2, nullptr},
    };
    const int ranks[] = {0, 0, 1, 2, 3};  // by VectorKernel: Best (unused), Portable, Sse2, Avx2, Avx512
    for (const KernelForms<Fn>& forms : sets) {
        for (const VectorKernel kernel : {VectorKernel::Best, VectorKernel::Portable, VectorKernel::Sse2, VectorKernel::Avx2, VectorKernel::Avx512}) {
            const Fn chosen = forms.For(kernel);
            ASSERT_NE(chosen, nullptr);
            // ResolveKernel sees only whether the AVX2 and AVX-512 forms exist, the same facts the
            // forms hold.
            const VectorKernel resolved = ResolveKernel(kernel, forms.avx2 != nullptr, forms.avx512 != nullptr);
            // If the resolved kernel is SSE2 but this set has no SSE2 form, For must fall back to
            // the portable one, rank 0; otherwise the rank of the resolved kernel.
            const int expected = resolved == VectorKernel::Sse2 && forms.sse2 == nullptr ? 0 : ranks[static_cast<int>(resolved)];
            EXPECT_EQ(chosen(), expected) << static_cast<int>(kernel);
            EXPECT_EQ(forms.Available(kernel), KernelAvailable(kernel, forms.avx2 != nullptr, forms.avx512 != nullptr));
        }
    }
}

// Each reduced pixel is the rounded mean of its square, a cut-short square's of what is there.
TEST(ReducedImage, EachPixelIsTheMeanOfItsSquare)
{
    CRgbaImage picture;
    ASSERT_TRUE(picture.Create(5, 3));
    for (std::uint32_t i = 0; i < 15; ++i)
        picture.m_pData[i] = (i * 17) | ((255 - i * 17) << 8) | ((i % 2) * 255u << 16) | (0xFFu << 24);
    // The reference mean, rounded half up: sum + count / 2. A square cut short by the 5 x 3 edge
    // counts only its pixels, e.g. factor 2 at (4, 2) averages pixel 14 alone.
    const auto mean = [&](int x0, int y0, int factor, int channel) {
        unsigned sum = 0, count = 0;
        for (int y = y0; y < std::min(3, y0 + factor); ++y)
            for (int x = x0; x < std::min(5, x0 + factor); ++x, ++count)
                sum += (picture.m_pData[y * 5 + x] >> (8 * channel)) & 0xFF;
        return (sum + count / 2) / count;
    };
    CThreadPool pool(3);
    // Factor 1 must give the picture back, and 6 is larger than both sides, so the whole picture
    // averages into one pixel.
    for (const int factor : {1, 2, 3, 4, 6}) {
        for (const bool pooled : {false, true}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << (pooled ? ", pool" : ""));
            CRgbaImage reduced;
            // The same factor is run with no pool and with three threads of a three-thread pool;
            // both must give the same means.
            ASSERT_TRUE(ReduceImage(picture, factor, reduced, pooled ? ThreadUse{&pool, 3} : ThreadUse{}));
            // The size rounds up: factor 2 gives 3 x 2, factor 4 gives 2 x 1.
            ASSERT_EQ(reduced.m_nWidth, (5 + factor - 1) / factor);
            ASSERT_EQ(reduced.m_nHeight, (3 + factor - 1) / factor);
            for (int y = 0; y < reduced.m_nHeight; ++y)
                for (int x = 0; x < reduced.m_nWidth; ++x)
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ((reduced.m_pData[y * reduced.m_nWidth + x] >> (8 * c)) & 0xFF, mean(x * factor, y * factor, factor, c))
                            << x << "," << y << " channel " << c;
        }
    }
    CRgbaImage empty;
    CRgbaImage target;
    // An empty source and a factor of 0 are both refused.
    EXPECT_FALSE(ReduceImage(empty, 2, target));
    EXPECT_FALSE(ReduceImage(picture, 0, target));
}
