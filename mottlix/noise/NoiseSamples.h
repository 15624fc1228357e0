#pragma once
// The noise on a picture of any layout (SampleView): one value drawn for every pixel of
// `shown`, in the order the programs draw them, and about `level` per cent of the pixels set
// whole to the depth's black (0) or white (its largest sample) in every colour channel, alpha
// opaque; the rest copied from `source`. Which pixels, and which of the two, depend on the
// sequence alone, so a grey picture and its RGB copy get the same pattern, at any depth. This is
// the plain form; on the programs' 4-channel 8-bit pictures it gives exactly what
// CorruptImageReference gives.
//
// The views must have the same channels and depth; sizes may differ as CorruptImage allows:
// every pixel of `shown` draws its value, and only those `source` also has are written.

#include "mottlix/noise/NoiseGenerator.h"
#include "shared/image/SampleView.h"

#include <cstdint>

// False, drawing nothing, when a view is not valid or their layouts differ.
bool CorruptSamplesReference(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator);
