#pragma once
// The restoration's estimate and refinement over one tile of one colour channel, with a kernel
// for each instruction set. Every kernel does the same single-precision operations in the same
// order (no fused multiply-adds), so all give the same samples.

#include "quelmar/filter/ImpulseRegions.h"
#include "shared/image/VectorKernel.h"

#include <cstdint>

struct RestorationTile
{
    std::int32_t x0, y0, x1, y1;  // the samples [x0, x1) x [y0, y1) to restore
};

// Writes the restored impulses of `tile` (noisy[i] set) to out[i], the plane's layout; reads the
// plane and noisy anywhere. Throws std::bad_alloc when its working memory cannot be had.
using RestorationTileKernel = void (*)(const SamplePlane& plane, const std::uint8_t* noisy, RestorationTile tile,
                                       std::uint16_t* out);

// The kernel that runs for `kernel` (see ResolveKernel).
RestorationTileKernel RestorationTileKernelFor(VectorKernel kernel);

void RestoreTilePortable(const SamplePlane&, const std::uint8_t*, RestorationTile, std::uint16_t*);
void RestoreTileAvx2(const SamplePlane&, const std::uint8_t*, RestorationTile, std::uint16_t*);
void RestoreTileAvx512(const SamplePlane&, const std::uint8_t*, RestorationTile, std::uint16_t*);
