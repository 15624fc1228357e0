// The portable and the SSE2 row kernels for samples of every layout.
#include "quelmar/filter/MedianSamplesRows.h"

#include "quelmar/filter/MedianSamplesNetwork.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Plain C++ over 16 bytes of samples at a time, as PortableOps does for the record's pixels.
template <class Sample>
struct PortableSampleOps
{
    static constexpr std::size_t kBytes = sizeof(Sample);
    static constexpr std::size_t kLanes = 16 / kBytes;
    struct Vector
    {
        Sample s[kLanes];
    };

    [[gnu::always_inline]] static Vector Load(const std::uint8_t* p)
    {
        Vector v;
        std::memcpy(v.s, p, sizeof v.s);
        return v;
    }
    [[gnu::always_inline]] static void Store(std::uint8_t* p, const Vector& v) { std::memcpy(p, v.s, sizeof v.s); }
    [[gnu::always_inline]] static Vector Min(const Vector& a, const Vector& b)
    {
        Vector v;
        for (std::size_t i = 0; i < kLanes; ++i)
            v.s[i] = a.s[i] < b.s[i] ? a.s[i] : b.s[i];
        return v;
    }
    [[gnu::always_inline]] static Vector Max(const Vector& a, const Vector& b)
    {
        Vector v;
        for (std::size_t i = 0; i < kLanes; ++i)
            v.s[i] = a.s[i] < b.s[i] ? b.s[i] : a.s[i];
        return v;
    }
    template <std::uint64_t alphaBytes>
    [[gnu::always_inline]] static Vector KeepAlpha(Vector median, const Vector& centre)
    {
        for (std::size_t i = 0; i < kLanes; ++i) {
            if ((alphaBytes >> (8 * (i * kBytes % 8))) & 1)
                median.s[i] = centre.s[i];
        }
        return median;
    }
    static void CopySamples(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) { std::memcpy(to, from, bytes); }
};

#if defined(__SSE2__)
template <std::uint64_t alphaBytes>
__m128i Sse2KeepAlpha(__m128i median, __m128i centre)
{
    const __m128i alpha = _mm_set1_epi64x(static_cast<long long>(alphaBytes));
    return _mm_or_si128(_mm_and_si128(alpha, centre), _mm_andnot_si128(alpha, median));
}

struct Sse2ByteOps
{
    using Vector = __m128i;
    static constexpr std::size_t kBytes = 1;
    static constexpr std::size_t kLanes = 16;

    static Vector Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint8_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vector Min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
    static Vector Max(Vector a, Vector b) { return _mm_max_epu8(a, b); }
    template <std::uint64_t alphaBytes>
    static Vector KeepAlpha(Vector median, Vector centre) { return Sse2KeepAlpha<alphaBytes>(median, centre); }
    static void CopySamples(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) { std::memcpy(to, from, bytes); }
};

// SSE2 orders 16-bit lanes as signed values only. The copies hold every sample with its top bit
// flipped (v - 32768 as a signed value, the plain filter's own plane value), which keeps the
// order; the store flips it back.
struct Sse2WordOps
{
    using Vector = __m128i;
    static constexpr std::size_t kBytes = 2;
    static constexpr std::size_t kLanes = 8;

    static Vector Flip(Vector v) { return _mm_xor_si128(v, _mm_set1_epi16(static_cast<short>(0x8000))); }
    static Vector Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint8_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Flip(v)); }
    static Vector Min(Vector a, Vector b) { return _mm_min_epi16(a, b); }
    static Vector Max(Vector a, Vector b) { return _mm_max_epi16(a, b); }
    template <std::uint64_t alphaBytes>
    static Vector KeepAlpha(Vector median, Vector centre) { return Sse2KeepAlpha<alphaBytes>(median, centre); }
    static void CopySamples(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes)
    {
        std::size_t i = 0;
        for (; i + 16 <= bytes; i += 16)
            Store(to + i, Load(from + i));
        for (; i < bytes; i += 2) {
            std::uint16_t sample;
            std::memcpy(&sample, from + i, sizeof sample);
            sample ^= 0x8000;
            std::memcpy(to + i, &sample, sizeof sample);
        }
    }
};
#endif

}  // namespace

SampleRowKernel SampleRowsPortable(int channels, int depth)
{
    return SampleRowsOf<PortableSampleOps<std::uint8_t>, PortableSampleOps<std::uint16_t>, FilterRowPortable>(channels, depth);
}

#if defined(__SSE2__)
SampleRowKernel SampleRowsSse2(int channels, int depth)
{
    return SampleRowsOf<Sse2ByteOps, Sse2WordOps, FilterRowSse2>(channels, depth);
}
#endif
