#pragma once
// The restoration's estimate and refinement over one band of rows of one colour channel, and
// the reading of a channel into a plane, with a kernel for each instruction set. Every kernel
// does the same single-precision operations in the same order (no fused multiply-adds), so all
// give the same samples.

#include "quelmar/filter/ImpulseRegions.h"
#include "shared/image/SampleView.h"
#include "shared/image/VectorKernel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A band kernel's working memory, for a plane `width` samples wide: had before any band is
// restored, so that nothing fails once a picture starts to change.
struct RestorationScratch
{
    // Throws std::bad_alloc.
    explicit RestorationScratch(std::int32_t width);

    // Rows of words (a ring of nine, a row of zeros, three of column sums) and of estimates (a
    // ring of five), each with kPad columns before and after.
    static constexpr std::int32_t kWordRows = 13;
    static constexpr std::int32_t kEstimateRows = 5;
    static constexpr std::int32_t kPad = 4;

    std::vector<std::int32_t> words;
    std::vector<float> estimates;
    std::vector<std::uint16_t> restored;  // a row's samples, on their way into the picture
    std::vector<std::int32_t> impulses;   // a row's impulses' columns
};

// Restores rows [y0, y1) of the plane into colour channel c of those rows of `image` (the
// plane's picture): the impulses (noisy[i] set) restored, the other samples as they are. Reads
// the plane and noisy anywhere, and nothing of the picture. `heavy` (the noise leaves many
// impulses without a noise-free sample in their 5x5 window) only chooses the faster way to the
// same samples.
using RestorationBandKernel = void (*)(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1,
                                       bool heavy, RestorationScratch& scratch, const SampleView& image, std::size_t c);

// Colour channel c of rows [y0, y1) of `image` into those rows of `values`, a plane of the
// picture's width: bytes from an 8-bit picture, else 16-bit words.
using ChannelReadKernel = void (*)(const SampleView& image, std::size_t c, std::int32_t y0, std::int32_t y1, void* values);

// The kernels that run for `kernel` (see ResolveKernel).
RestorationBandKernel RestorationBandKernelFor(VectorKernel kernel);
ChannelReadKernel ChannelReadKernelFor(VectorKernel kernel);

void RestoreBandPortable(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, const SampleView&,
                         std::size_t);
void RestoreBandAvx2(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, const SampleView&,
                     std::size_t);
void RestoreBandAvx512(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, const SampleView&,
                       std::size_t);
void ReadChannelPortable(const SampleView&, std::size_t, std::int32_t, std::int32_t, void*);
void ReadChannelAvx2(const SampleView&, std::size_t, std::int32_t, std::int32_t, void*);
void ReadChannelAvx512(const SampleView&, std::size_t, std::int32_t, std::int32_t, void*);
