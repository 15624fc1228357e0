#pragma once
// One row of pixels between the file's blue, green, red byte triples and memory's red, green,
// blue, alpha words. The picture-sized conversions of the BMP reader and writer; on x86-64 they
// move sixteen pixels at a time with SSSE3 byte shuffles where the processor has them.

#include <cstdint>

// `width` pixels from the 3 x width bytes at src; alpha is the alpha byte, already << 24.
void RowFromFile(std::uint32_t* dst, const std::uint8_t* src, std::int64_t width, std::uint32_t alpha);
// `width` pixels to 3 x width bytes at dst; alpha is dropped.
void RowToFile(std::uint8_t* dst, const std::uint32_t* src, std::int64_t width);
