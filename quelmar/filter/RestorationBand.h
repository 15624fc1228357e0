#pragma once
// The restoration's estimate and refinement over one band of rows of one colour channel, with a
// kernel for each instruction set. Every kernel does the same single-precision operations in the
// same order (no fused multiply-adds), so all give the same samples.

#include "quelmar/filter/ImpulseRegions.h"
#include "shared/image/VectorKernel.h"

#include <cstdint>
#include <vector>

// A band kernel's working memory, for a plane `width` samples wide: had before any band is
// restored, so that nothing fails once a picture starts to change.
struct RestorationScratch
{
    // Throws std::bad_alloc.
    explicit RestorationScratch(std::int32_t width);

    // Rows of words (a ring of seven, a row of zeros, three of column sums) and of estimates (a
    // ring of five), each with kPad columns before and after.
    static constexpr std::int32_t kWordRows = 11;
    static constexpr std::int32_t kEstimateRows = 5;
    static constexpr std::int32_t kPad = 3;

    std::vector<std::int32_t> words;
    std::vector<float> estimates;
};

// Writes rows [y0, y1) of the plane to `out`, row after row: the impulses (noisy[i] set)
// restored, the other samples as they are. Reads the plane and noisy anywhere. `heavy` (the
// noise leaves many impulses without a noise-free sample in their 5x5 window) only chooses the
// faster way to the same samples.
using RestorationBandKernel = void (*)(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1,
                                       bool heavy, RestorationScratch& scratch, std::uint16_t* out);

// The kernel that runs for `kernel` (see ResolveKernel).
RestorationBandKernel RestorationBandKernelFor(VectorKernel kernel);

void RestoreBandPortable(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, std::uint16_t*);
void RestoreBandAvx2(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, std::uint16_t*);
void RestoreBandAvx512(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, bool, RestorationScratch&, std::uint16_t*);
