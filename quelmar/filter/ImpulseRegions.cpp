// The plain detection kernels (the x86-64 baseline's vectors, where the compiler finds them), the
// choice among the kernels, and the rules from the counts.
#include "quelmar/filter/ImpulseRegions.h"

#include "quelmar/filter/ImpulseRegionsBody.h"

#include <cmath>

ExtremeCounts CountExtremesPortable(const SamplePlane& plane, const ExtremeBounds& bounds, std::int32_t y0, std::int32_t y1, std::int32_t step,
                                    ImpulseScratch& scratch)
{
    return CountExtremesBody(plane, bounds, y0, y1, step, scratch);
}

bool MarkImpulsesPortable(const SamplePlane& plane, const ImpulseRules& rules, std::int32_t y0, std::int32_t y1, std::uint8_t* noisy,
                          ImpulseScratch& scratch)
{
    return MarkImpulsesBody(plane, rules, y0, y1, noisy, scratch);
}

namespace {

// Samples within this many 255ths of an extreme count as near it.
constexpr std::uint32_t kNearExtreme = 4;
// How seldom random impulses may seed a region, in a window.
constexpr double kSeedChance = 1e-6;
// Below this many samples near the extreme in the 5x5 window, a region is never seeded.
constexpr std::uint32_t kLeastSeed = 3;
// The density of impulses, both extremes together, from which the heavy-noise windows seed
// regions too.
constexpr double kHeavyNoise = 0.4;
// Samples enough to estimate the density of impulses from: the shares counted from a million
// vary by well under a per cent of themselves.
constexpr std::size_t kCountedSamples = std::size_t{1} << 20;
// How far the share of candidates may stray from the density the isolated ones give.
constexpr double kShareTolerance = 0.1;

// The kernels' forms as built; the plain ones serve for SSE2 too.
constexpr KernelForms<ExtremeCountKernel> kCountForms{
    CountExtremesPortable,
    CountExtremesPortable,
#if defined(QUELMAR_RESTORATION_AVX2)
    CountExtremesAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    CountExtremesAvx512,
#else
    nullptr,
#endif
};
constexpr KernelForms<ImpulseMarkKernel> kMarkForms{
    MarkImpulsesPortable,
    MarkImpulsesPortable,
#if defined(QUELMAR_RESTORATION_AVX2)
    MarkImpulsesAvx2,
#else
    nullptr,
#endif
#if defined(QUELMAR_RESTORATION_AVX512)
    MarkImpulsesAvx512,
#else
    nullptr,
#endif
};

// The fewest of `others` samples that random impulses of density q make impulses with a chance
// below kSeedChance.
std::uint32_t RareCount(double q, int others)
{
    std::vector<double> chance(static_cast<std::size_t>(others) + 1);
    for (int k = 0; k <= others; ++k)
        chance[static_cast<std::size_t>(k)] = std::exp(std::lgamma(others + 1.0) - std::lgamma(k + 1.0) - std::lgamma(others - k + 1.0)) *
                                              std::pow(q, k) * std::pow(1 - q, others - k);
    double tail = 0;
    int least = others + 1;
    for (int k = others; k >= 0; --k) {
        tail += chance[static_cast<std::size_t>(k)];
        if (tail > kSeedChance)
            break;
        least = k;
    }
    return static_cast<std::uint32_t>(least);
}

// The density of one extreme's impulses.
double Density(const ExtremeCounts& counts, int e, std::size_t n)
{
    const std::uint64_t inside = counts.inside[e];
    const double share =
        static_cast<double>(counts.candidates[e] - inside) / static_cast<double>(std::max<std::uint64_t>(1, n - inside));
    // Random impulses of density q leave q (1 - q)^4 of all samples isolated, which rises to
    // q = 0.2 and falls after; genuine regions seldom leave a sample alone, but raise the share.
    // Of the two densities that leave as many isolated, the one near the share; the lower where
    // neither is.
    const double alone = static_cast<double>(counts.isolated[e]) / static_cast<double>(n);
    const auto root = [alone](double low, double high, bool rising) {
        for (int step = 0; step < 40; ++step) {
            const double q = (low + high) / 2;
            if ((q * std::pow(1 - q, 4) < alone) == rising)
                low = q;
            else
                high = q;
        }
        return low;
    };
    const double below = root(0, 0.2, true);
    const double above = root(0.2, 1, false);
    const double nearer = std::fabs(share - below) <= std::fabs(above - share) ? below : above;
    return std::min(share, std::fabs(nearer - share) <= kShareTolerance ? nearer : below);
}

}  // namespace

ImpulseScratch::ImpulseScratch(std::int32_t width, std::int32_t rows)
    : areaBytes(static_cast<std::size_t>(rows + 2 * kMarkReach + 2) * static_cast<std::size_t>(width + 2 * kPad)),
      bytes(kAreas * areaBytes, 0), rowBytes(2 * static_cast<std::size_t>(rows + 2 * kMarkReach + 2), 0)
{
}

void ExtremeCounts::Add(const ExtremeCounts& other)
{
    for (int e = 0; e < 2; ++e) {
        candidates[e] += other.candidates[e];
        isolated[e] += other.isolated[e];
        inside[e] += other.inside[e];
    }
    samples += other.samples;
}

std::int32_t CountedRowStep(const SamplePlane& plane)
{
    return static_cast<std::int32_t>(std::max<std::size_t>(1, plane.Size() / kCountedSamples));
}

ExtremeBounds ExtremeBoundsOf(const SamplePlane& plane)
{
    const std::uint32_t near = kNearExtreme * plane.top / 255;
    return {{0, plane.top - near}, {near, plane.top}};
}

ImpulseRules ImpulseRulesFor(const SamplePlane& plane, const ExtremeCounts& counts)
{
    ImpulseRules rules;
    rules.bounds = ExtremeBoundsOf(plane);
    constexpr int seedCells = (2 * kSeedReach + 1) * (2 * kSeedReach + 1);
    constexpr int wholeCells = (2 * kWholeReach + 1) * (2 * kWholeReach + 1);
    for (int e = 0; e < 2; ++e) {
        rules.density[e] = Density(counts, e, counts.samples);
        rules.seed[e] = std::max(kLeastSeed, RareCount(rules.density[e], seedCells - 1) + 1);
    }
    // The heavy-noise windows only under heavy noise (lighter noise leaves regions seeds enough),
    // and only where impulses alone seldom fill a window.
    const double heavy = rules.density[0] + rules.density[1];
    const bool whole = heavy >= kHeavyNoise && std::pow(heavy, wholeCells - 1) <= kSeedChance;
    for (int e = 0; e < 2; ++e)
        rules.whole[e] = whole ? RareCount(rules.density[e], wholeCells) : 0;
    return rules;
}

ExtremeCountKernel ExtremeCountKernelFor(VectorKernel kernel)
{
    return kCountForms.For(kernel);
}

ImpulseMarkKernel ImpulseMarkKernelFor(VectorKernel kernel)
{
    return kMarkForms.For(kernel);
}
