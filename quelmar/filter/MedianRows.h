#pragma once
// Row kernels of the fast filter. Each writes one output row of packed pixels from three
// edge-replicated copies of the rows above, at and below it: element c + 1 of a copy is pixel c
// of its row, element 0 and element width + 1 repeat the end pixels. Element 1 of every copy
// lies on a 64-byte boundary. A kernel may read up to kRowSlack elements past element
// width + 1, so copies are that much longer. `next` is the image row that will be copied after
// this one: a kernel may fetch it ahead.

#include <cstdint>

constexpr std::int32_t kRowSlack = 32;

using FilterRowFn = void (*)(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                             std::uint32_t* out, std::int32_t width, const std::uint32_t* next);

void FilterRowPortable(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                       std::uint32_t* out, std::int32_t width, const std::uint32_t* next);
#if defined(__SSE2__)
void FilterRowSse2(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width, const std::uint32_t* next);
#endif
#if defined(QUELMAR_FILTER_AVX2)
void FilterRowAvx2(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                   std::uint32_t* out, std::int32_t width, const std::uint32_t* next);
#endif
#if defined(QUELMAR_FILTER_AVX512)
void FilterRowAvx512(const std::uint32_t* up, const std::uint32_t* mid, const std::uint32_t* down,
                     std::uint32_t* out, std::int32_t width, const std::uint32_t* next);
#endif
