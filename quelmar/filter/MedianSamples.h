#pragma once
// The filter on a picture of any layout (SampleView): the same multilevel median on every
// colour channel, at the samples' own depth; alpha is never touched. This is the plain form,
// the definition that faster forms for each layout are checked against; on the programs'
// 4-channel 8-bit pictures it gives exactly what FilterImageReference gives.

#include "quelmar/filter/PlaneAllocator.h"
#include "shared/image/SampleView.h"

// One pass, in place. False when the view is not valid or the working plane cannot be had (the
// picture is then untouched); a padded plane that cannot be had leaves its channel as it was.
bool FilterSamplesReference(const SampleView& image, CPlaneAllocator& allocator = CPlaneAllocator::Default());
