#pragma once
// The restoration's estimate and refinement over one band of rows of one colour channel, with a
// kernel for each instruction set. Every kernel does the same single-precision operations in the
// same order (no fused multiply-adds), so all give the same samples.

#include "quelmar/filter/ImpulseRegions.h"
#include "shared/image/VectorKernel.h"

#include <cstdint>

// Writes rows [y0, y1) of the plane to the same rows of `out` (the plane's layout): the
// impulses (noisy[i] set) restored, the other samples as they are; reads the plane and noisy
// anywhere. Throws std::bad_alloc when its working memory cannot be had.
using RestorationBandKernel = void (*)(const SamplePlane& plane, const std::uint8_t* noisy, std::int32_t y0, std::int32_t y1,
                                       std::uint16_t* out);

// The kernel that runs for `kernel` (see ResolveKernel).
RestorationBandKernel RestorationBandKernelFor(VectorKernel kernel);

void RestoreBandPortable(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, std::uint16_t*);
void RestoreBandAvx2(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, std::uint16_t*);
void RestoreBandAvx512(const SamplePlane&, const std::uint8_t*, std::int32_t, std::int32_t, std::uint16_t*);
