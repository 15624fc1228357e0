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

#include <cstdint>

// Which kernel the fast form runs (see VectorKernel.h).
using NoiseKernel = VectorKernel;

bool NoiseKernelAvailable(NoiseKernel kernel);

// Draws from the program's one generator.
void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level);
void CorruptImage(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level, CNoiseGenerator& generator,
                  NoiseKernel kernel = NoiseKernel::Best);

// The plain form: one value at a time, the rule written out per pixel.
void CorruptImageReference(const CRgbaImage& source, CRgbaImage& shown, std::int32_t level,
                           CNoiseGenerator& generator);
