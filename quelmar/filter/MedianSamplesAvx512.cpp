// The AVX-512 row kernels for samples of every layout, from aligned loads only. This file alone
// is compiled for AVX-512 (with its byte and word instructions); it runs only where the
// processor reports them.
#include "quelmar/filter/MedianSamplesRows.h"

#include "quelmar/filter/MedianSamplesNetwork.h"
#include "shared/image/Avx512Intrinsics.h"

namespace {

// One mask bit for each of 64 bytes, from the 8-byte pattern.
constexpr std::uint64_t AlphaBits(std::uint64_t alphaBytes)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= ((alphaBytes >> (8 * i)) & 1) << i;
    return bits * 0x0101010101010101ull;
}

template <std::size_t bytes>
struct Avx512SampleOps
{
    using Vector = __m512i;
    static constexpr std::size_t kBytes = bytes;
    static constexpr std::size_t kLanes = 64 / bytes;

    static Vector LoadAligned(const std::uint8_t* p) { return _mm512_load_si512(p); }
    static void Store(std::uint8_t* p, Vector v) { _mm512_storeu_si512(p, v); }
    static void StoreFirst(std::uint8_t* p, Vector v, std::size_t count)
    {
        _mm512_mask_storeu_epi8(p, (__mmask64{1} << count) - 1, v);
    }
    // The bytes `shift` places earlier: the last `shift` of `before`, then all but the last
    // `shift` of `v`. Byte shifts work within 128-bit lanes, so each lane first gets the lane
    // before it (valignq); shifts of whole dwords take one step.
    template <std::size_t shift>
    static Vector Earlier(Vector v, Vector before)
    {
        if constexpr (shift % 4 == 0)
            return _mm512_alignr_epi32(v, before, 16 - shift / 4);
        else
            return _mm512_alignr_epi8(v, _mm512_alignr_epi64(v, before, 6), 16 - shift);
    }
    // The bytes `shift` places later: all but the first `shift` of `v`, then the first `shift`
    // of `after`.
    template <std::size_t shift>
    static Vector Later(Vector after, Vector v)
    {
        if constexpr (shift % 4 == 0)
            return _mm512_alignr_epi32(after, v, shift / 4);
        else
            return _mm512_alignr_epi8(_mm512_alignr_epi64(after, v, 2), v, shift);
    }
    static Vector Min(Vector a, Vector b) { return bytes == 1 ? _mm512_min_epu8(a, b) : _mm512_min_epu16(a, b); }
    static Vector Max(Vector a, Vector b) { return bytes == 1 ? _mm512_max_epu8(a, b) : _mm512_max_epu16(a, b); }
    template <std::uint64_t alphaBytes>
    static Vector KeepAlpha(Vector median, Vector centre)
    {
        constexpr __mmask64 alpha = AlphaBits(alphaBytes);
        return _mm512_mask_mov_epi8(median, alpha, centre);
    }
    static void CopySamples(std::uint8_t* to, const std::uint8_t* from, std::size_t count) { std::memcpy(to, from, count); }
};

}  // namespace

SampleRowKernel SampleRowsAvx512(int channels, int depth)
{
    return SampleRowsOf<Avx512SampleOps<1>, Avx512SampleOps<2>, FilterRowAvx512, true>(channels, depth);
}
