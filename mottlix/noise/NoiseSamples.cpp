#include "mottlix/noise/NoiseSamples.h"

bool CorruptSamplesReference(const SampleView& source, const SampleView& shown, std::int32_t level, CNoiseGenerator& generator)
{
    if (!source.Valid() || !shown.Valid() || source.channels != shown.channels || source.depth != shown.depth)
        return false;
    const int colours = shown.ColourChannels();
    for (std::int32_t y = 0; y < shown.height; ++y) {
        for (std::int32_t x = 0; x < shown.width; ++x) {
            const int r = generator.Next();
            if (y >= source.height || x >= source.width)
                continue;
            if (r % 100 >= level) {
                for (int c = 0; c < shown.channels; ++c)
                    shown.SetSample(x, y, c, source.Sample(x, y, c));
                continue;
            }
            const std::uint32_t value = r % 1000 < 500 ? 0 : shown.MaxSample();
            for (int c = 0; c < colours; ++c)
                shown.SetSample(x, y, c, value);
            if (shown.HasAlpha())
                shown.SetSample(x, y, colours, shown.MaxSample());
        }
    }
    return true;
}
