#pragma once
// The noise on a picture of any layout (SampleView): one value drawn for every pixel of
// `shown`, in the order the programs draw them, and about `level` per cent of the pixels set
// whole to the depth's black (0) or white (its largest sample) in every colour channel, alpha
// opaque; the rest copied from `source`. Which pixels, and which of the two, depend on the
// sequence alone, so a grey picture and its RGB copy get the same pattern, at any depth.
//
// `CorruptSamples` is the fast form: the pixels and their colours decided as CorruptImage
// decides them, many generator steps at once in vector lanes, in bands on the pool's threads,
// each from a copy of the generator jumped ahead to its first pixel. The plain form (`CorruptSamplesReference`) is the
// definition it is checked against; both give the same samples and leave the generator in the
// same state. On the programs' 4-channel 8-bit pictures both give exactly what
// CorruptImageReference gives.
//
// The views must have the same channels and depth; sizes may differ as CorruptImage allows:
// every pixel of `shown` draws its value, and only those `source` also has are written. Rows
// are read and written at their `stride` and need no alignment; bytes between rows are never
// touched. `source` and `shown` may be the same view, but must not otherwise overlap.

#include "mottlix/noise/NoiseCorruption.h"
#include "mottlix/noise/NoiseGenerator.h"
#include "shared/image/SampleView.h"
#include "shared/parallel/ThreadUse.h"

#include <cstdint>

// False, drawing nothing, when a view is not valid or their layouts differ. The short form
// runs on the shared pool's threads for a picture of a few megapixels or more
// (ThreadUse::ForPicture); only the calling thread touches `generator`. Every sample, and the
// generator after the call, come out the same for any kernel and any number of threads.
bool CorruptSamples(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator,
                    NoiseKernel kernel = NoiseKernel::Best);
bool CorruptSamples(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator,
                    NoiseKernel kernel, ThreadUse threads);

// The plain form: one value at a time, the rule written out per sample.
bool CorruptSamplesReference(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator);
