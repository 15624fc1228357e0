#include "quelmar/filter/MedianSamples.h"

#include "quelmar/filter/MedianFilter.h"

#include <cstddef>
#include <cstdint>

namespace {

// A sample as the plain filter's signed 16-bit plane holds it. 16-bit samples are moved down by
// 32768, which keeps their order, and the median depends on nothing but the order.
std::int16_t ToPlane(std::uint32_t sample, int depth)
{
    return static_cast<std::int16_t>(depth == 16 ? static_cast<std::int32_t>(sample) - 32768 : static_cast<std::int32_t>(sample));
}

std::uint32_t FromPlane(std::int16_t value, int depth)
{
    return static_cast<std::uint32_t>(depth == 16 ? value + 32768 : value);
}

}  // namespace

bool FilterSamplesReference(const SampleView& image, CPlaneAllocator& allocator)
{
    if (!image.Valid())
        return false;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    auto* plane = static_cast<std::int16_t*>(allocator.Allocate(count * sizeof(std::int16_t)));
    if (plane == nullptr)
        return false;
    for (int c = 0; c < image.ColourChannels(); ++c) {
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x)
                plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                    ToPlane(image.Sample(x, y, c), image.depth);
        }
        FilterPlane(plane, image.width, image.height, allocator);
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x)
                image.SetSample(x, y, c,
                                FromPlane(plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)],
                                          image.depth));
        }
    }
    allocator.Free(plane);
    return true;
}
