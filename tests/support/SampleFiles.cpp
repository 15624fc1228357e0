#include "tests/support/SampleFiles.h"

#include <cstring>

std::vector<std::uint32_t> AllSamples(const SampleView& view)
{
    std::vector<std::uint32_t> samples;
    for (std::int32_t y = 0; y < view.height; ++y)
        for (std::int32_t x = 0; x < view.width; ++x)
            for (int c = 0; c < view.channels; ++c)
                samples.push_back(view.Sample(x, y, c));
    return samples;
}

std::vector<std::uint32_t> FSamples()
{
    const char* const rows[] = {"###", "#..", "##.", "#..", "#.."};
    std::vector<std::uint32_t> samples;
    for (const char* row : rows)
        for (const char* at = row; *at != 0; ++at)
            samples.insert(samples.end(), {*at == '#' ? 255u : 0u, 0u, *at == '#' ? 0u : 255u});
    return samples;
}

bool SameSamples(const SampleView& a, const SampleView& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.depth != b.depth)
        return false;
    for (std::int32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.data + static_cast<std::size_t>(y) * a.stride, b.data + static_cast<std::size_t>(y) * b.stride, a.RowBytes()) != 0)
            return false;
    }
    return true;
}
