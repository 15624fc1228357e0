// The restoration's detection kernels for AVX2. This file alone is compiled for it; they run
// only where the processor has it.
#include "quelmar/filter/ImpulseRegions.h"

#include "quelmar/filter/ImpulseRegionsBody.h"

ExtremeCounts CountExtremesAvx2(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1, std::int32_t step,
                                ImpulseScratch& scratch)
{
    return CountExtremesBody(plane, bounds, y0, y1, step, scratch);
}

bool MarkImpulsesAvx2(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1, std::uint8_t* noisy,
                      ImpulseScratch& scratch)
{
    return MarkImpulsesBody(plane, rules, y0, y1, noisy, scratch);
}
