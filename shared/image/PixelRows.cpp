#include "shared/image/PixelRows.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Four pixels (twelve file bytes) at a time as 32-bit words, which the compiler keeps in
// registers.
std::uint32_t LoadWord(const std::uint8_t* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;  // little-endian hosts only, like the file format itself
}

void StoreWord(std::uint8_t* p, std::uint32_t w)
{
    std::memcpy(p, &w, 4);
}

// 0x00BBGGRR <-> 0x00RRGGBB: the file stores blue first, memory red first.
std::uint32_t SwapRedBlue(std::uint32_t v)
{
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

void RowFromFilePlain(std::uint32_t* dst, const std::uint8_t* src, std::int64_t width, std::uint32_t alpha)
{
    std::int64_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12) {
        const std::uint32_t w0 = LoadWord(src), w1 = LoadWord(src + 4), w2 = LoadWord(src + 8);
        dst[x] = SwapRedBlue(w0 & 0xFFFFFF) | alpha;
        dst[x + 1] = SwapRedBlue((w0 >> 24) | ((w1 & 0xFFFF) << 8)) | alpha;
        dst[x + 2] = SwapRedBlue((w1 >> 16) | ((w2 & 0xFF) << 16)) | alpha;
        dst[x + 3] = SwapRedBlue(w2 >> 8) | alpha;
    }
    for (; x < width; ++x, src += 3)
        dst[x] = src[2] | (static_cast<std::uint32_t>(src[1]) << 8) | (static_cast<std::uint32_t>(src[0]) << 16) | alpha;
}

void RowToFilePlain(std::uint8_t* dst, const std::uint32_t* src, std::int64_t width)
{
    std::int64_t x = 0;
    for (; x + 4 <= width; x += 4, dst += 12) {
        const std::uint32_t p0 = SwapRedBlue(src[x]), p1 = SwapRedBlue(src[x + 1]);
        const std::uint32_t p2 = SwapRedBlue(src[x + 2]), p3 = SwapRedBlue(src[x + 3]);
        StoreWord(dst, p0 | (p1 << 24));
        StoreWord(dst + 4, (p1 >> 8) | (p2 << 16));
        StoreWord(dst + 8, (p2 >> 16) | (p3 << 8));
    }
    for (; x < width; ++x, dst += 3) {
        const std::uint32_t pixel = src[x];
        dst[0] = static_cast<std::uint8_t>(pixel >> 16);
        dst[1] = static_cast<std::uint8_t>(pixel >> 8);
        dst[2] = static_cast<std::uint8_t>(pixel);
    }
}

#if defined(__x86_64__)

__m128i Load16(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void Store16(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Sixteen pixels from 48 bytes. Every load stays inside those 48 bytes: the last one starts at
// byte 32 and takes its four pixels from its upper twelve bytes.
__attribute__((target("ssse3"))) void RowFromFileSsse3(std::uint32_t* dst, const std::uint8_t* src, std::int64_t width,
                                                       std::uint32_t alpha)
{
    const __m128i low = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i high = _mm_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(alpha));
    std::int64_t x = 0;
    for (; x + 16 <= width; x += 16, src += 48) {
        Store16(dst + x, _mm_or_si128(_mm_shuffle_epi8(Load16(src), low), opaque));
        Store16(dst + x + 4, _mm_or_si128(_mm_shuffle_epi8(Load16(src + 12), low), opaque));
        Store16(dst + x + 8, _mm_or_si128(_mm_shuffle_epi8(Load16(src + 24), low), opaque));
        Store16(dst + x + 12, _mm_or_si128(_mm_shuffle_epi8(Load16(src + 32), high), opaque));
    }
    RowFromFilePlain(dst + x, src, width - x, alpha);
}

// Sixteen pixels to 48 bytes: each group of four packs to twelve bytes, and the four groups
// are laid end to end across three stores.
__attribute__((target("ssse3"))) void RowToFileSsse3(std::uint8_t* dst, const std::uint32_t* src, std::int64_t width)
{
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::int64_t x = 0;
    for (; x + 16 <= width; x += 16, dst += 48) {
        const __m128i a = _mm_shuffle_epi8(Load16(src + x), pack);
        const __m128i b = _mm_shuffle_epi8(Load16(src + x + 4), pack);
        const __m128i c = _mm_shuffle_epi8(Load16(src + x + 8), pack);
        const __m128i d = _mm_shuffle_epi8(Load16(src + x + 12), pack);
        Store16(dst, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        Store16(dst + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        Store16(dst + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    RowToFilePlain(dst, src + x, width - x);
}

bool HasSsse3()
{
    return __builtin_cpu_supports("ssse3");
}

#endif

}  // namespace

void RowFromFile(std::uint32_t* dst, const std::uint8_t* src, std::int64_t width, std::uint32_t alpha)
{
#if defined(__x86_64__)
    if (HasSsse3())
        return RowFromFileSsse3(dst, src, width, alpha);
#endif
    RowFromFilePlain(dst, src, width, alpha);
}

void RowToFile(std::uint8_t* dst, const std::uint32_t* src, std::int64_t width)
{
#if defined(__x86_64__)
    if (HasSsse3())
        return RowToFileSsse3(dst, src, width);
#endif
    RowToFilePlain(dst, src, width);
}
