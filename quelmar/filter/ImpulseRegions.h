#pragma once
// The restoration's detection: which samples of one colour channel are impulses at one extreme.
//
// A candidate is a sample at the extreme. Genuine black and white (text, shadows, highlights)
// come in regions: a candidate whose 4-connected region of samples within 4/255 of the extreme
// holds T or more samples is kept. T follows the noise's density, estimated from the candidates
// outside very large regions (at low density from the isolated ones, q (1 - q)^4 of all
// samples): 3 times the size a region of random impulses of that density reaches in 1 of 1000
// of its samples (site percolation on the square lattice), so that noise clusters are not
// mistaken for regions.

#include <cstddef>
#include <cstdint>

// One colour channel, row after row, `width` samples a row.
struct SamplePlane
{
    const std::uint16_t* values = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t top = 255;  // the depth's largest sample

    std::size_t Size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// Sets noisy[i] to 1 for every impulse at `extreme` (0 or plane.top) and touches no other byte,
// so that the two extremes of a plane may be marked at once on two threads. Returns how many it
// marked. Throws std::bad_alloc when its working memory cannot be had.
std::size_t MarkImpulses(const SamplePlane& plane, std::uint32_t extreme, std::uint8_t* noisy);
