// The portable and the SSE2 row kernels.
#include "quelmar/filter/MedianRows.h"

#include "quelmar/filter/MedianNetwork.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Plain C++ over 16 bytes (4 pixels) at a time; compilers turn these loops into vector code
// where the target has it.
struct PortableOps
{
    // Sixteen byte lanes, one per channel of four packed pixels; the memcpy in Load and Store
    // reads and writes the uint32 rows as bytes at any alignment.
    struct Vector
    {
        std::uint8_t b[16];
    };
    // Four pixels a block, within kRowSlack as FilterRowWith requires; a row narrower than four
    // goes through its local block.
    static constexpr std::int32_t kPixels = 4;

    [[gnu::always_inline]] static Vector Load(const std::uint32_t* p)
    {
        Vector v;
        std::memcpy(v.b, p, sizeof v.b);
        return v;
    }
    [[gnu::always_inline]] static void Store(std::uint32_t* p, const Vector& v) { std::memcpy(p, v.b, sizeof v.b); }
    // Unsigned byte compares, so every value 0..255 orders as in the plain filter's 16-bit planes.
    [[gnu::always_inline]] static Vector Min(const Vector& a, const Vector& b)
    {
        Vector v;
        for (int i = 0; i < 16; ++i)
            v.b[i] = a.b[i] < b.b[i] ? a.b[i] : b.b[i];
        return v;
    }
    // On a tie this returns a, but equal bytes are the same value, so Sort still yields a valid
    // low and high pair.
    [[gnu::always_inline]] static Vector Max(const Vector& a, const Vector& b)
    {
        Vector v;
        for (int i = 0; i < 16; ++i)
            v.b[i] = a.b[i] < b.b[i] ? b.b[i] : a.b[i];
        return v;
    }
    // Byte 3 of each pixel is alpha: it comes from the centre.
    [[gnu::always_inline]] static Vector KeepAlpha(Vector median, const Vector& centre)
    {
        // Offsets 3, 7, 11 and 15, byte 3 of each of the four pixels.
        for (int i = 3; i < 16; i += 4)
            median.b[i] = centre.b[i];
        return median;
    }
};

#if defined(__SSE2__)
// The same four-pixel blocks as PortableOps, over SSE2 byte instructions, driven by
// FilterRowWith's unaligned loads.
struct Sse2Ops
{
    using Vector = __m128i;
    static constexpr std::int32_t kPixels = 4;

    static Vector Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint32_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vector Min(Vector a, Vector b) { return _mm_min_epu8(a, b); }
    static Vector Max(Vector a, Vector b) { return _mm_max_epu8(a, b); }
    static Vector KeepAlpha(Vector median, Vector centre)
    {
        // Per 32-bit lane this mask keeps the three colour bytes of the median; andnot keeps only
        // byte 3 of the centre, so median 0x12345678 with centre 0xAABBCCDD gives 0xAA345678.
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        return _mm_or_si128(_mm_and_si128(median, colour), _mm_andnot_si128(colour, centre));
    }
};
#endif

}  // namespace

void FilterRowPortable(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                       std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    FilterRowWith<PortableOps>(up, mid, down, out, width, next);
}

#if defined(__SSE2__)
void FilterRowSse2(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    FilterRowWith<Sse2Ops>(up, mid, down, out, width, next);
}
#endif
