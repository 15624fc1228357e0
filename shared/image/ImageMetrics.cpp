#include "shared/image/ImageMetrics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

template <class T>
T Load(const std::uint8_t* row, std::size_t index)
{
    T value;
    std::memcpy(&value, row + index * sizeof(T), sizeof(T));
    return value;
}

template <class T>
void Store(std::uint8_t* row, std::size_t index, T value)
{
    std::memcpy(row + index * sizeof(T), &value, sizeof(T));
}

const std::uint8_t* Row(const SampleView& view, std::int64_t y)
{
    return view.data + static_cast<std::size_t>(y) * view.stride;
}

bool SameMeasure(const SampleView& a, const SampleView& b)
{
    return a.Valid() && b.Valid() && a.width == b.width && a.height == b.height && a.ColourChannels() == b.ColourChannels() &&
           a.depth == b.depth;
}

// 128 bits as two words: a sum of squared 16-bit differences can pass 2^64 on a picture that
// --max-pixels 0 lets in.
struct Wide
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    void Add(std::uint64_t value)
    {
        low += value;
        high += low < value ? 1 : 0;
    }
    void Add(const Wide& other)
    {
        Add(other.low);
        high += other.high;
    }
    double Value() const { return static_cast<double>(high) * 18446744073709551616.0 + static_cast<double>(low); }
};

struct ErrorSums
{
    Wide squares;
    Wide absolute;
    std::uint64_t differing = 0;

    void Add(const ErrorSums& other)
    {
        squares.Add(other.squares);
        absolute.Add(other.absolute);
        differing += other.differing;
    }
};

// Each view steps through its own channels, so RGB against RGBA compares their colours.
template <class T>
void AddErrors(const SampleView& a, const SampleView& b, std::int64_t firstRow, std::int64_t endRow, ErrorSums& sums)
{
    const auto aChannels = static_cast<std::size_t>(a.channels);
    const auto bChannels = static_cast<std::size_t>(b.channels);
    const auto colours = static_cast<std::size_t>(a.ColourChannels());
    const auto width = static_cast<std::size_t>(a.width);
    for (std::int64_t y = firstRow; y < endRow; ++y) {
        const std::uint8_t* p = Row(a, y);
        const std::uint8_t* q = Row(b, y);
        // A row's squares fit 64 bits while it is shorter than 2^32 samples of 16 bits; longer
        // ones are cut.
        constexpr std::size_t kStretch = std::size_t{1} << 20;
        for (std::size_t start = 0; start < width; start += kStretch) {
            const std::size_t end = std::min(width, start + kStretch);
            std::uint64_t squares = 0;
            std::uint64_t absolute = 0;
            for (std::size_t x = start; x < end; ++x) {
                bool differs = false;
                for (std::size_t c = 0; c < colours; ++c) {
                    const std::int64_t d = static_cast<std::int64_t>(Load<T>(p, x * aChannels + c)) - Load<T>(q, x * bChannels + c);
                    squares += static_cast<std::uint64_t>(d * d);
                    absolute += static_cast<std::uint64_t>(d < 0 ? -d : d);
                    differs = differs || d != 0;
                }
                sums.differing += differs ? 1 : 0;
            }
            sums.squares.Add(squares);
            sums.absolute.Add(absolute);
        }
    }
}

// ---- SSIM ----------------------------------------------------------------------------------

constexpr int kRadius = 5;  // int(3.5 sigma + 0.5): the window's half width
constexpr int kTaps = 2 * kRadius + 1;
constexpr double kSigma = 1.5;
constexpr double kK1 = 0.01;
constexpr double kK2 = 0.03;
// Per pixel and channel: a, b, a*a, b*b and a*b, side by side.
constexpr std::size_t kQuantities = 5;
// Output columns done at a time, so that a band's rows stay in cache whatever the width.
constexpr std::int64_t kChunkColumns = 256;
// A band is at least this many output rows; a tall picture is cut into at most kMostBands.
constexpr std::int64_t kLeastBandRows = 32;
constexpr std::int64_t kMostBands = 1024;

struct Window
{
    double weights[kTaps];
};

// Normalised to sum 1, as scipy.ndimage makes its Gaussian kernel.
Window GaussianWindow()
{
    Window window{};
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
        const double x = k - kRadius;
        window.weights[k] = std::exp(-0.5 / (kSigma * kSigma) * x * x);
        sum += window.weights[k];
    }
    for (double& weight : window.weights)
        weight /= sum;
    return window;
}

template <class T>
class SsimBands
{
public:
    SsimBands(const SampleView& a, const SampleView& b, double peak)
        : m_a(a), m_b(b), m_colours(static_cast<std::size_t>(a.ColourChannels())), m_window(GaussianWindow()),
          m_c1((kK1 * peak) * (kK1 * peak)), m_c2((kK2 * peak) * (kK2 * peak))
    {
        m_validWidth = static_cast<std::int64_t>(a.width) - 2 * kRadius;
        m_validHeight = static_cast<std::int64_t>(a.height) - 2 * kRadius;
        m_bandRows = std::max(kLeastBandRows, (m_validHeight + kMostBands - 1) / kMostBands);
        m_bands = (m_validHeight + m_bandRows - 1) / m_bandRows;
        m_chunkColumns = std::min(kChunkColumns, m_validWidth);
    }

    std::int64_t Bands() const { return m_bands; }

    // The SSIM sums of band `band`, per colour channel, into sums[0 .. colours); false when its
    // working memory cannot be had.
    bool Run(std::int64_t band, double* sums) const
    {
        const std::size_t spanValues = static_cast<std::size_t>(m_chunkColumns + 2 * kRadius) * m_colours * kQuantities;
        const std::unique_ptr<double[]> memory(new (std::nothrow) double[spanValues * (kTaps + 1)]);
        if (!memory)
            return false;
        double* ring[kTaps];
        for (int k = 0; k < kTaps; ++k)
            ring[k] = memory.get() + static_cast<std::size_t>(k) * spanValues;
        double* vertical = memory.get() + kTaps * spanValues;

        std::fill(sums, sums + m_colours, 0.0);
        const std::int64_t first = band * m_bandRows;
        const std::int64_t end = std::min(m_validHeight, first + m_bandRows);
        for (std::int64_t x0 = 0; x0 < m_validWidth; x0 += m_chunkColumns) {
            const std::int64_t columns = std::min(m_chunkColumns, m_validWidth - x0);
            const std::size_t values = static_cast<std::size_t>(columns + 2 * kRadius) * m_colours * kQuantities;
            // Output row r (picture row r + kRadius) reads picture rows r to r + 2 kRadius, held
            // in the ring at their row modulo kTaps.
            for (std::int64_t y = first; y < first + 2 * kRadius; ++y)
                Fill(y, x0, columns, ring[y % kTaps]);
            for (std::int64_t r = first; r < end; ++r) {
                Fill(r + 2 * kRadius, x0, columns, ring[(r + 2 * kRadius) % kTaps]);
                const double* rows[kTaps];
                for (int k = 0; k < kTaps; ++k)
                    rows[k] = ring[(r + k) % kTaps];
                Vertical(rows, values, vertical);
                Horizontal(vertical, columns, sums);
            }
        }
        return true;
    }

private:
    // Picture row y's columns x0 .. x0 + columns + 2 kRadius, as the five quantities.
    void Fill(std::int64_t y, std::int64_t x0, std::int64_t columns, double* to) const
    {
        const std::uint8_t* p = Row(m_a, y);
        const std::uint8_t* q = Row(m_b, y);
        const auto aChannels = static_cast<std::size_t>(m_a.channels);
        const auto bChannels = static_cast<std::size_t>(m_b.channels);
        const auto begin = static_cast<std::size_t>(x0);
        const auto stop = static_cast<std::size_t>(x0 + columns + 2 * kRadius);
        for (std::size_t x = begin; x < stop; ++x) {
            for (std::size_t c = 0; c < m_colours; ++c) {
                const double u = Load<T>(p, x * aChannels + c);
                const double v = Load<T>(q, x * bChannels + c);
                to[0] = u;
                to[1] = v;
                to[2] = u * u;
                to[3] = v * v;
                to[4] = u * v;
                to += kQuantities;
            }
        }
    }

    // The window's weights are symmetric: each pair of taps shares one product.
    void Vertical(const double* const* rows, std::size_t values, double* to) const
    {
        const double* w = m_window.weights;
        for (std::size_t i = 0; i < values; ++i) {
            double sum = w[kRadius] * rows[kRadius][i];
            for (int k = 0; k < kRadius; ++k)
                sum += w[k] * (rows[k][i] + rows[kTaps - 1 - k][i]);
            to[i] = sum;
        }
    }

    void Horizontal(const double* from, std::int64_t columns, double* sums) const
    {
        const double* w = m_window.weights;
        const std::size_t step = m_colours * kQuantities;  // from one column to the next
        for (std::int64_t j = 0; j < columns; ++j) {
            const double* centre = from + static_cast<std::size_t>(j + kRadius) * step;
            for (std::size_t c = 0; c < m_colours; ++c) {
                double mean[kQuantities];
                for (std::size_t n = 0; n < kQuantities; ++n) {
                    const double* at = centre + c * kQuantities + n;
                    double sum = w[kRadius] * at[0];
                    for (int k = 0; k < kRadius; ++k) {
                        const std::size_t offset = static_cast<std::size_t>(kRadius - k) * step;
                        sum += w[k] * (at[-static_cast<std::ptrdiff_t>(offset)] + at[offset]);
                    }
                    mean[n] = sum;
                }
                const double ux = mean[0];
                const double uy = mean[1];
                const double vx = mean[2] - ux * ux;
                const double vy = mean[3] - uy * uy;
                const double vxy = mean[4] - ux * uy;
                const double a1 = 2 * ux * uy + m_c1;
                const double a2 = 2 * vxy + m_c2;
                const double b1 = ux * ux + uy * uy + m_c1;
                const double b2 = vx + vy + m_c2;
                sums[c] += (a1 * a2) / (b1 * b2);
            }
        }
    }

    const SampleView& m_a;
    const SampleView& m_b;
    std::size_t m_colours;
    Window m_window;
    double m_c1;
    double m_c2;
    std::int64_t m_validWidth = 0;
    std::int64_t m_validHeight = 0;
    std::int64_t m_bandRows = 1;
    std::int64_t m_bands = 0;
    std::int64_t m_chunkColumns = 1;
};

// The SSIM over the colour channels; NaN for a picture smaller than the window; false when
// memory is short. Each band's sums are kept apart and added in order of the bands, which are
// cut by the picture's size alone, so the threads never change the result.
template <class T>
bool Ssim(const SampleView& a, const SampleView& b, ThreadUse threads, double& ssim)
{
    if (a.width < kTaps || a.height < kTaps) {
        ssim = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const SsimBands<T> bands(a, b, a.MaxSample());
    const auto colours = static_cast<std::size_t>(a.ColourChannels());
    const auto count = static_cast<std::size_t>(bands.Bands());
    const std::unique_ptr<double[]> sums(new (std::nothrow) double[count * colours]);
    if (!sums)
        return false;
    std::atomic<bool> shortOfMemory{false};
    threads.Run(count, [&](std::size_t band) {
        if (!bands.Run(static_cast<std::int64_t>(band), sums.get() + band * colours))
            shortOfMemory.store(true, std::memory_order_relaxed);
    });
    if (shortOfMemory.load())
        return false;
    const double pixels = static_cast<double>(a.width - 2 * kRadius) * static_cast<double>(a.height - 2 * kRadius);
    double total = 0;
    for (std::size_t c = 0; c < colours; ++c) {
        double channel = 0;
        for (std::size_t band = 0; band < count; ++band)
            channel += sums[band * colours + c];
        total += channel / pixels;
    }
    ssim = total / static_cast<double>(colours);
    return true;
}

template <class T>
void Difference(const SampleView& a, const SampleView& b, const SampleView& out)
{
    const auto colours = static_cast<std::size_t>(a.ColourChannels());
    const auto outChannels = static_cast<std::size_t>(out.channels);
    const auto opaque = static_cast<T>(out.MaxSample());
    for (std::int32_t y = 0; y < a.height; ++y) {
        const std::uint8_t* p = Row(a, y);
        const std::uint8_t* q = Row(b, y);
        std::uint8_t* to = out.data + static_cast<std::size_t>(y) * out.stride;
        for (std::size_t x = 0; x < static_cast<std::size_t>(a.width); ++x) {
            for (std::size_t c = 0; c < colours; ++c) {
                const T u = Load<T>(p, x * static_cast<std::size_t>(a.channels) + c);
                const T v = Load<T>(q, x * static_cast<std::size_t>(b.channels) + c);
                Store<T>(to, x * outChannels + c, static_cast<T>(u > v ? u - v : v - u));
            }
            if (outChannels > colours)
                Store<T>(to, x * outChannels + colours, opaque);
        }
    }
}

}  // namespace

bool MeasureImages(const SampleView& a, const SampleView& b, ImageMetrics& metrics)
{
    return MeasureImages(a, b, metrics, ThreadUse::ForPicture(a.PixelCount()));
}

bool MeasureErrors(const SampleView& a, const SampleView& b, ImageMetrics& metrics, ThreadUse threads)
{
    if (!SameMeasure(a, b))
        return false;
    const bool wide = a.depth == 16;

    // Integer sums: their total is the same in any order.
    const auto bandCount = static_cast<std::size_t>(std::min<std::uint64_t>(threads.Bands(), static_cast<std::uint64_t>(a.height)));
    ErrorSums bandSums[1024];
    const std::size_t bands = std::min<std::size_t>(bandCount, std::size(bandSums));
    threads.Run(bands, [&](std::size_t band) {
        const std::int64_t first = static_cast<std::int64_t>(a.height) * static_cast<std::int64_t>(band) / static_cast<std::int64_t>(bands);
        const std::int64_t end = static_cast<std::int64_t>(a.height) * static_cast<std::int64_t>(band + 1) / static_cast<std::int64_t>(bands);
        if (wide)
            AddErrors<std::uint16_t>(a, b, first, end, bandSums[band]);
        else
            AddErrors<std::uint8_t>(a, b, first, end, bandSums[band]);
    });
    ErrorSums total;
    for (std::size_t band = 0; band < bands; ++band)
        total.Add(bandSums[band]);

    const int colours = a.ColourChannels();
    const std::size_t count = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
    const double samples = colours * static_cast<double>(count);
    metrics.mse = total.squares.Value() / samples;
    metrics.mae = total.absolute.Value() / samples;
    metrics.psnr = std::numeric_limits<double>::infinity();
    if (total.squares.low != 0 || total.squares.high != 0) {
        const double peak = a.MaxSample();
        metrics.psnr = 10.0 * std::log10(peak * peak / metrics.mse);
    }
    metrics.ssim = std::numeric_limits<double>::quiet_NaN();
    metrics.differing = total.differing;
    return true;
}

bool MeasureImages(const SampleView& a, const SampleView& b, ImageMetrics& metrics, ThreadUse threads)
{
    ImageMetrics measured;
    if (!MeasureErrors(a, b, measured, threads))
        return false;
    const bool wide = a.depth == 16;
    if (!(wide ? Ssim<std::uint16_t>(a, b, threads, measured.ssim) : Ssim<std::uint8_t>(a, b, threads, measured.ssim)))
        return false;
    metrics = measured;
    return true;
}

bool AbsoluteDifference(const SampleView& a, const SampleView& b, const SampleView& out)
{
    if (!SameMeasure(a, b) || !out.Valid() || out.width != a.width || out.height != a.height || out.depth != a.depth)
        return false;
    const int colours = a.ColourChannels();
    if (out.channels != colours && out.channels != colours + 1)
        return false;
    if (a.depth == 16)
        Difference<std::uint16_t>(a, b, out);
    else
        Difference<std::uint8_t>(a, b, out);
    return true;
}
