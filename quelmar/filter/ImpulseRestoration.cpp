#include "quelmar/filter/ImpulseRestoration.h"

#include "quelmar/filter/ImpulseRegions.h"
#include "quelmar/filter/RestorationBand.h"
#include "shared/image/LargeBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// The density of impulses from which most rows hold one whose 5x5 window is all impulses.
constexpr double kHeavyEstimate = 0.7;

// One colour channel of a picture at a time as a plane of samples (bytes from 8-bit pictures,
// else 16-bit words), with its noise map: the channels are restored one after the other in the
// same memory.
class CChannelPlane
{
public:
    explicit CChannelPlane(const SampleView& image)
        : m_image(image), m_size(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    {
    }

    // Every sample is written before it is read: not cleared first. On huge pages where the
    // system has them: a 12 MP plane otherwise costs thousands of page faults.
    bool Allocate()
    {
        m_values = AllocateLargeArray<std::uint8_t>(m_size * m_image.SampleBytes());
        m_noisy = AllocateLargeArray<std::uint8_t>(m_size);
        return m_values != nullptr && m_noisy != nullptr;
    }

    // The plane's samples, which the channel's read kernel writes.
    void* Values() const { return m_values.get(); }
    SamplePlane Plane() const { return {Values(), m_image.width, m_image.height, m_image.MaxSample()}; }
    std::uint8_t* Noisy() { return m_noisy.get(); }

private:
    const SampleView& m_image;
    std::size_t m_size;
    LargeArray<std::uint8_t> m_values;  // bytes or 16-bit words (its start is page-aligned)
    LargeArray<std::uint8_t> m_noisy;
};

// A picture's rows in bands of `rows` rows, the last one perhaps shorter: the tasks of every
// step.
struct RowBands
{
    std::int32_t height;
    std::int32_t rows;

    std::size_t Count() const { return static_cast<std::size_t>((height + rows - 1) / rows); }
    // The rows [first, end) of band b.
    std::int32_t First(std::size_t b) const { return static_cast<std::int32_t>(b) * rows; }
    std::int32_t End(std::size_t b) const { return std::min(height, First(b) + rows); }
};

// A working memory for each thread at work, each made from `args`, all had before the work
// starts (the constructor throws std::bad_alloc); a task takes a free one for as long as it
// runs. No more tasks run at once than there are threads, so one is always free.
template <class Scratch>
class CThreadScratch
{
public:
    template <class... Args>
    CThreadScratch(const ThreadUse& threads, const Args&... args)
        : m_count(threads.pool == nullptr ? 1 : std::max(1u, threads.threads)),
          m_taken(std::make_unique<std::atomic<bool>[]>(m_count))
    {
        m_items.reserve(m_count);
        for (unsigned k = 0; k < m_count; ++k)
            m_items.emplace_back(args...);
    }

    // task(scratch) with a scratch no other task has meanwhile.
    template <class Task>
    auto With(const Task& task)
    {
        unsigned k = 0;
        for (bool expected = false; !m_taken[k].compare_exchange_strong(expected, true); expected = false)
            k = (k + 1) % m_count;
        struct Release
        {
            std::atomic<bool>& taken;
            ~Release() { taken.store(false); }
        } release{m_taken[k]};
        return task(m_items[k]);
    }

private:
    unsigned m_count;
    std::unique_ptr<std::atomic<bool>[]> m_taken;
    std::vector<Scratch> m_items;
};

// What a task works in: the detection's scratch and the restoration's.
struct BandWork
{
    BandWork(std::int32_t width, std::int32_t rows) : marking(width, rows), restoring(width) {}

    ImpulseScratch marking;
    RestorationScratch restoring;
};

}  // namespace

bool RestoreImpulses(const SampleView& image)
{
    return RestoreImpulses(image, RestorationWork{VectorKernel::Best, ThreadUse::ForPicture(image.Valid() ? image.PixelCount() : 0)});
}

bool RestoreImpulses(const SampleView& image, const RestorationWork& work)
{
    if (!image.Valid() || work.rows < 1 || image.PixelCount() > 0xFFFFFFFFull)
        return false;
    // All the working memory first: once the first band is written into the picture, nothing
    // can fail.
    CChannelPlane channel(image);
    if (!channel.Allocate())
        return false;
    const ThreadUse& threads = work.threads;
    const std::int32_t bandHeight = std::min(work.rows, image.height);
    std::optional<CThreadScratch<BandWork>> works;
    try {
        works.emplace(threads, image.width, bandHeight);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const RowBands rowBands{image.height, work.rows};
    const std::size_t bands = rowBands.Count();
    std::vector<ExtremeCounts> counts(bands);
    std::vector<std::uint8_t> marked(bands);
    const ExtremeCountKernel count = ExtremeCountKernelFor(work.kernel);
    const ImpulseMarkKernel mark = ImpulseMarkKernelFor(work.kernel);
    const RestorationBandKernel restore = RestorationBandKernelFor(work.kernel);
    const ChannelReadKernel read = ChannelReadKernelFor(work.kernel);
    const SamplePlane plane = channel.Plane();
    const std::int32_t countStep = CountedRowStep(plane);
    const ExtremeBounds bounds = ExtremeBoundsOf(plane);
    for (std::size_t c = 0; c < static_cast<std::size_t>(image.ColourChannels()); ++c) {
        // Each step a band of rows a task: the channel's samples; the counts, and the rules
        // from their sums; the marks; the restored samples, into the picture (which no band
        // reads meanwhile: the restoration reads the plane).
        threads.Run(bands, [&](std::size_t b) { read(image, c, rowBands.First(b), rowBands.End(b), channel.Values()); });
        threads.Run(bands, [&](std::size_t b) {
            works->With([&](BandWork& band) {
                counts[b] = count(plane, bounds, rowBands.First(b), rowBands.End(b), countStep, band.marking);
            });
        });
        ExtremeCounts sum;
        for (const ExtremeCounts& band : counts)
            sum.Add(band);
        const ImpulseRules rules = ImpulseRulesFor(plane, sum);
        threads.Run(bands, [&](std::size_t b) {
            works->With([&](BandWork& band) { marked[b] = mark(plane, rules, rowBands.First(b), rowBands.End(b), channel.Noisy(), band.marking); });
        });
        if (std::find(marked.begin(), marked.end(), 1) == marked.end())
            continue;
        const bool heavy = rules.density[0] + rules.density[1] >= kHeavyEstimate;
        threads.Run(bands, [&](std::size_t b) {
            works->With([&](BandWork& band) { restore(plane, channel.Noisy(), rowBands.First(b), rowBands.End(b), heavy, band.restoring, image, c); });
        });
    }
    return true;
}
