// The AVX-512 row kernel: sixteen pixels a vector, from aligned loads only. This file alone is
// compiled for AVX-512 (with its byte and word instructions); it runs only where the processor
// reports them.
#include "quelmar/filter/MedianRows.h"

#include "quelmar/filter/MedianNetwork.h"
#include "shared/image/Avx512Intrinsics.h"

namespace {

struct Avx512Ops
{
    using Vector = __m512i;
    static constexpr std::int32_t kPixels = 16;

    static Vector LoadAligned(const std::uint32_t* p) { return _mm512_load_si512(p); }
    static Vector Broadcast(std::uint32_t pixel) { return _mm512_set1_epi32(static_cast<int>(pixel)); }
    static void Store(std::uint32_t* p, Vector v) { _mm512_storeu_si512(p, v); }
    static void StoreFirst(std::uint32_t* p, Vector v, std::int32_t count)
    {
        _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << count) - 1), v);
    }
    // The pixels one place earlier: the last of `before`, then all but the last of `v`.
    static Vector Earlier(Vector v, Vector before) { return _mm512_alignr_epi32(v, before, 15); }
    // The pixels one place later: all but the first of `v`, then the first of `after`.
    static Vector Later(Vector after, Vector v) { return _mm512_alignr_epi32(after, v, 1); }
    static Vector Min(Vector a, Vector b) { return _mm512_min_epu8(a, b); }
    static Vector Max(Vector a, Vector b) { return _mm512_max_epu8(a, b); }
    // Byte 3 of every pixel from the centre.
    static Vector KeepAlpha(Vector median, Vector centre) { return _mm512_mask_mov_epi8(median, 0x8888888888888888ull, centre); }
};

}  // namespace

void FilterRowAvx512(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                     std::uint32_t* out, std::int32_t width, const std::uint32_t* next)
{
    FilterRowAligned<Avx512Ops>(up, mid, down, out, width, next);
}
