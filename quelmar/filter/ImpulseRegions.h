#pragma once
// The restoration's detection: which samples of one colour channel are impulses.
//
// A candidate is a sample at 0 or at the depth's largest value. Genuine black and white (text,
// shadows, highlights) come in regions of samples near the extreme (within 4/255), and random
// impulses seldom crowd together the way such regions do. A region is seeded
// - where a 5x5 window holds more samples near the extreme than random impulses of the
//   estimated density reach in one window of 10^6 (at least 3 of them), or
// - under heavy noise, which dilutes a region with the other extreme's impulses, where a 9x9
//   window holds no sample away from both extremes and more near this one than impulses of
//   its density reach in one window of 10^6: every sample near the extreme in such a window
//   belongs to the region;
// and it takes in the samples near the extreme 4-connected to its seeds within 4 steps.
// Candidates in no region are impulses.
//
// The density of each extreme's impulses comes from one pass over the plane's counted rows (see
// CountedRowStep): random impulses of density q leave q (1 - q)^4 of all samples isolated (no
// sample near the extreme beside them), which genuine regions seldom do; of the two densities
// that leave as many, the one nearer the share of candidates outside the regions' insides.
//
// Every step is exact integer work on bytes, done the same by every kernel.

#include "shared/image/VectorKernel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One colour channel, row after row, `width` samples a row: bytes where the largest sample is
// 255 at most, else 16-bit samples.
struct SamplePlane
{
    const void* values = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t top = 255;  // the depth's largest sample

    std::size_t Size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    bool Bytes() const { return top <= 0xFF; }
    // Row y's samples, of the plane's type.
    template <class Sample>
    const Sample* Row(std::ptrdiff_t y) const
    {
        return static_cast<const Sample*>(values) + y * static_cast<std::ptrdiff_t>(width);
    }
};

// task(Sample{}) with a value of the plane's sample type.
template <class Task>
auto WithSampleType(const SamplePlane& plane, const Task& task)
{
    return plane.Bytes() ? task(std::uint8_t{}) : task(std::uint16_t{});
}

// The samples near each extreme of a plane: [low, high].
struct ExtremeBounds
{
    std::uint32_t low[2], high[2];  // [0] black, [1] white
};
ExtremeBounds ExtremeBoundsOf(const SamplePlane& plane);

// What the density of impulses is estimated from, for each extreme.
struct ExtremeCounts
{
    std::uint64_t candidates[2] = {};
    std::uint64_t isolated[2] = {};  // with no sample near the extreme beside them
    std::uint64_t inside[2] = {};    // with all eight neighbours near the extreme
    std::uint64_t samples = 0;       // counted

    void Add(const ExtremeCounts& other);
};

// How the impulses of a plane are told from its own black and white.
struct ImpulseRules
{
    ExtremeBounds bounds;
    double density[2] = {};
    std::uint32_t seed[2] = {};   // samples near the extreme in a 5x5 window that seed a region
    std::uint32_t whole[2] = {};  // near the extreme in a clean-free 9x9 window; 0: not used
};

// The rules from the counts over the plane's counted rows.
ImpulseRules ImpulseRulesFor(const SamplePlane& plane, const ExtremeCounts& counts);

// How far from its rows the marking of a band reads.
constexpr std::int32_t kMarkReach = 12;

// A counting and marking kernel's working memory, for bands of up to `rows` rows of a plane
// `width` samples wide: had once for a thread, not for every band.
struct ImpulseScratch
{
    // Throws std::bad_alloc.
    ImpulseScratch(std::int32_t width, std::int32_t rows);

    // Eight areas of rows of bytes, each row with kPad bytes before and after it; two bytes for
    // each of an area's rows.
    static constexpr int kAreas = 8;
    static constexpr std::int32_t kPad = 4;

    std::size_t areaBytes;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> rowBytes;
};

// The counted rows of a plane are those a multiple of this: every row of a picture of up to two
// million samples, else enough rows for a million or more, which estimate the density as well
// as all of them do.
std::int32_t CountedRowStep(const SamplePlane& plane);

// Counts the rows of [y0, y1), at most the scratch's rows, that are a multiple of `step` (reads
// the rows beside them).
using ExtremeCountKernel = ExtremeCounts (*)(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1,
                                             std::int32_t step, ImpulseScratch& scratch);

// Writes noisy[i] (1 at an impulse, else 0) for every sample of rows [y0, y1), at most the
// scratch's rows, and no other byte; reads the rows within kMarkReach of them. The marks do not
// depend on how the rows are split. Returns whether it marked any.
using ImpulseMarkKernel = bool (*)(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1,
                                          std::uint8_t* noisy, ImpulseScratch& scratch);

// The kernels that run for `kernel` (see ResolveKernel).
ExtremeCountKernel ExtremeCountKernelFor(VectorKernel kernel);
ImpulseMarkKernel ImpulseMarkKernelFor(VectorKernel kernel);

ExtremeCounts CountExtremesPortable(const SamplePlane&, const ExtremeBounds&, std::int32_t, std::int32_t, std::int32_t, ImpulseScratch&);
ExtremeCounts CountExtremesAvx2(const SamplePlane&, const ExtremeBounds&, std::int32_t, std::int32_t, std::int32_t, ImpulseScratch&);
ExtremeCounts CountExtremesAvx512(const SamplePlane&, const ExtremeBounds&, std::int32_t, std::int32_t, std::int32_t, ImpulseScratch&);
bool MarkImpulsesPortable(const SamplePlane&, const ImpulseRules&, std::int32_t, std::int32_t, std::uint8_t*, ImpulseScratch&);
bool MarkImpulsesAvx2(const SamplePlane&, const ImpulseRules&, std::int32_t, std::int32_t, std::uint8_t*, ImpulseScratch&);
bool MarkImpulsesAvx512(const SamplePlane&, const ImpulseRules&, std::int32_t, std::int32_t, std::uint8_t*, ImpulseScratch&);
