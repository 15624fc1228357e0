#include "quelmar/filter/ImpulseRestoration.h"

#include "quelmar/filter/ImpulseRegions.h"
#include "quelmar/filter/RestorationBand.h"
#include "shared/image/LargeBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

// The density of impulses from which most rows hold one whose 5x5 window is all impulses.
constexpr double kHeavyEstimate = 0.7;

// The colour channels of a picture as planes of 16-bit samples, one after the other.
class CChannelPlanes
{
public:
    CChannelPlanes(const SampleView& image)
        : m_image(image),
          m_size(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)),
          m_channels(static_cast<std::size_t>(image.ColourChannels()))
    {
    }

    std::size_t Size() const { return m_size; }
    std::size_t Channels() const { return m_channels; }

    // Allocates every plane at once: nothing fails once the picture starts to change.
    bool Allocate()
    {
        try {
            // Every sample of these is written before it is read: not cleared first. On huge
            // pages where the system has them: a 12 MP picture's planes otherwise cost tens of
            // thousands of page faults.
            for (std::size_t c = 0; c < m_channels; ++c) {
                m_values.push_back(AllocateLargeArray<std::uint16_t>(m_size));
                m_noisy.push_back(AllocateLargeArray<std::uint8_t>(m_size));
                if (m_values.back() == nullptr || m_noisy.back() == nullptr)
                    return false;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    SamplePlane Plane(std::size_t c) const
    {
        return {m_values[c].get(), m_image.width, m_image.height, m_image.MaxSample()};
    }
    std::uint8_t* Noisy(std::size_t c) { return m_noisy[c].get(); }

    // Rows [y0, y1) of the picture's colour samples into the planes.
    void Read(std::int32_t y0, std::int32_t y1)
    {
        const auto w = static_cast<std::size_t>(m_image.width);
        const auto channels = static_cast<std::size_t>(m_image.channels);
        for (std::int32_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = m_image.data + static_cast<std::size_t>(y) * m_image.stride;
            for (std::size_t c = 0; c < m_channels; ++c) {
                std::uint16_t* values = m_values[c].get() + static_cast<std::size_t>(y) * w;
                if (m_image.depth == 8)
                    for (std::size_t x = 0; x < w; ++x)
                        values[x] = row[x * channels + c];
                else
                    for (std::size_t x = 0; x < w; ++x)
                        std::memcpy(&values[x], row + (x * channels + c) * 2, 2);
            }
        }
    }

    // The channels `channels` of rows [y0, y1) into the picture, channel channels[k] from
    // `bands` + k x `bandSize` (those rows of the plane's layout): every sample, the same where
    // it is no impulse, so that the loops have no branch; a row's channels one after the other,
    // while the row is in the cache.
    void Write(const std::vector<std::size_t>& channels, std::int32_t y0, std::int32_t y1, const std::uint16_t* bands, std::size_t bandSize)
    {
        const auto w = static_cast<std::size_t>(m_image.width);
        const auto stride = static_cast<std::size_t>(m_image.channels);
        for (std::int32_t y = y0; y < y1; ++y) {
            std::uint8_t* row = m_image.data + static_cast<std::size_t>(y) * m_image.stride;
            for (std::size_t k = 0; k < channels.size(); ++k) {
                const std::size_t c = channels[k];
                const std::uint16_t* restored = bands + k * bandSize + static_cast<std::size_t>(y - y0) * w;
                if (m_image.depth == 8)
                    for (std::size_t x = 0; x < w; ++x)
                        row[x * stride + c] = static_cast<std::uint8_t>(restored[x]);
                else
                    for (std::size_t x = 0; x < w; ++x)
                        std::memcpy(row + (x * stride + c) * 2, &restored[x], 2);
            }
        }
    }

private:

    const SampleView& m_image;
    std::size_t m_size;
    std::size_t m_channels;
    std::vector<LargeArray<std::uint16_t>> m_values;
    std::vector<LargeArray<std::uint8_t>> m_noisy;
};

// A picture's rows in bands of `rows` rows, the last one perhaps shorter: the tasks of every
// step, band after band of each channel.
struct RowBands
{
    std::int32_t height;
    std::int32_t rows;

    std::size_t Count() const { return static_cast<std::size_t>((height + rows - 1) / rows); }
    // The rows [first, end) of task `task`'s band.
    std::int32_t First(std::size_t task) const { return static_cast<std::int32_t>(task % Count()) * rows; }
    std::int32_t End(std::size_t task) const { return std::min(height, First(task) + rows); }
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

// What a task restoring a band of rows works in: the kernel's scratch and the band's restored
// samples of every channel with impulses, written into the picture together.
struct BandWork
{
    BandWork(std::int32_t width, std::size_t bandSize, std::size_t channels) : scratch(width), restored(bandSize * channels) {}

    RestorationScratch scratch;
    std::vector<std::uint16_t> restored;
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
    CChannelPlanes planes(image);
    if (!planes.Allocate())
        return false;
    const ThreadUse& threads = work.threads;
    const RowBands rowBands{image.height, work.rows};
    const std::size_t bands = rowBands.Count();
    threads.Run(bands, [&](std::size_t b) { planes.Read(rowBands.First(b), rowBands.End(b)); });

    // Detection: the counts of each band of rows of each channel a task, the rules from their
    // sums, then the marks of each band of each channel a task.
    const std::size_t channels = planes.Channels();
    std::vector<ExtremeCounts> counts(channels * bands);
    std::vector<std::uint8_t> failed(channels * bands, 0);
    const ExtremeCountKernel count = ExtremeCountKernelFor(work.kernel);
    threads.Run(counts.size(), [&](std::size_t task) {
        const SamplePlane plane = planes.Plane(task / bands);
        try {
            counts[task] = count(plane, ExtremeBoundsOf(plane), rowBands.First(task), rowBands.End(task));
        } catch (const std::bad_alloc&) {
            failed[task] = 1;
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        return false;
    std::vector<ImpulseRules> rules(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        ExtremeCounts sum;
        for (std::size_t b = 0; b < bands; ++b)
            sum.Add(counts[c * bands + b]);
        rules[c] = ImpulseRulesFor(planes.Plane(c), sum);
    }
    std::vector<std::uint8_t> marked(channels * bands, 0);
    const ImpulseMarkKernel mark = ImpulseMarkKernelFor(work.kernel);
    const std::int32_t bandHeight = std::min(work.rows, image.height);
    try {
        CThreadScratch<ImpulseScratch> scratches(threads, image.width, bandHeight);
        threads.Run(marked.size(), [&](std::size_t task) {
            const std::size_t c = task / bands;
            const std::int32_t y0 = rowBands.First(task);
            const std::int32_t y1 = rowBands.End(task);
            marked[task] = scratches.With([&](ImpulseScratch& scratch) { return mark(planes.Plane(c), rules[c], y0, y1, planes.Noisy(c), scratch); });
        });
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Estimate and refinement, each band of rows a task: its channels with impulses, then all
    // of them into the picture.
    std::vector<std::size_t> busy;
    for (std::size_t c = 0; c < channels; ++c) {
        if (std::any_of(marked.begin() + static_cast<std::ptrdiff_t>(c * bands), marked.begin() + static_cast<std::ptrdiff_t>((c + 1) * bands),
                        [](std::uint8_t any) { return any != 0; }))
            busy.push_back(c);
    }
    if (busy.empty())
        return true;
    // All the working memory first: once the first band is written into the picture, nothing
    // can fail.
    const std::size_t bandSize = static_cast<std::size_t>(bandHeight) * static_cast<std::size_t>(image.width);
    std::optional<CThreadScratch<BandWork>> works;
    try {
        works.emplace(threads, image.width, bandSize, busy.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const RestorationBandKernel restore = RestorationBandKernelFor(work.kernel);
    threads.Run(bands, [&](std::size_t b) {
        const std::int32_t y0 = rowBands.First(b);
        const std::int32_t y1 = rowBands.End(b);
        works->With([&](BandWork& band) {
            for (std::size_t k = 0; k < busy.size(); ++k) {
                const std::size_t c = busy[k];
                restore(planes.Plane(c), planes.Noisy(c), y0, y1, rules[c].density[0] + rules[c].density[1] >= kHeavyEstimate, band.scratch,
                        band.restored.data() + k * bandSize);
            }
            planes.Write(busy, y0, y1, band.restored.data(), bandSize);
        });
    });
    return true;
}
