#pragma once
// The noise program's image operation: `shown` becomes a copy of `source` in which about
// `level` per cent of the pixels, picked by the noise generator, are pure black or pure white
// (alpha 255). One value is drawn for every pixel of `shown`, and nothing is allocated.
//
// `CorruptImage` is the fast form: many generator steps at once in vector lanes, jumped ahead
// so that every pixel still gets exactly the value the one-at-a-time sequence gives it. The
// plain form (`CorruptImageReference`) is kept as the definition the fast form is checked
// against.
//
// Images of different sizes (which the program never passes): the loop still runs over every
// pixel of `shown`, drawing its value, but only pixels at a row and column that `source` also
// has are written; the rest of `shown` stays as it was. Nothing outside either image is read or
// written.

#include "mottlix/noise/NoiseGenerator.h"
#include "shared/image/RgbaImage.h"
#include "shared/image/VectorKernel.h"
#include "shared/parallel/ThreadUse.h"

#include <cstdint>

// Which kernel the fast form runs (see VectorKernel.h).
using NoiseKernel = VectorKernel;

bool NoiseKernelAvailable(NoiseKernel kernel);

// Draws from the program's one generator, on the calling thread only. A picture of a few
// megapixels or more is done in bands on the shared pool's threads (ThreadUse::ForPicture),
// each from its own copy of the generator jumped ahead to the band's first pixel; the call
// returns when all are done. Every pixel, and the generator after the call, come out the same
// for any number of threads.
void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level);
void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level, CNoiseGenerator& generator,
                  NoiseKernel kernel = NoiseKernel::Best, ThreadUse threads = {});

// The plain form: one value at a time, the rule written out per pixel.
void CorruptImageReference(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level,
                           CNoiseGenerator& generator);
