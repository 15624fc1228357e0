#pragma once
// PNG files for tests, made through libspng's own encoder from raw samples, with the pixels a
// reader must give for them worked out here from those samples: depths below 8 scaled to
// 0..255, 16-bit samples reduced to their high byte, palette entries looked up, tRNS applied.
// Every file also carries a strong gAMA chunk, which a reader that keeps raw samples ignores.

#include "tests/support/TestFiles.h"

#include <cstdint>
#include <vector>

struct PngForm
{
    int colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth;       // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced;
    bool transparency;  // a tRNS chunk (colour types 0, 2 and 3); pixel 0 always matches it
    std::int32_t width;
    std::int32_t height;
    std::uint32_t seed;
};

// The file's bytes; `expected` receives the RGBA pixels, top row first, as CRgbaImage words.
Bytes MakePng(const PngForm& form, std::vector<std::uint32_t>& expected);

// The PNG chunks of a file: offset of each chunk's length field, and its type.
struct PngChunk
{
    std::size_t offset;
    std::uint32_t length;
    char type[5];
};
std::vector<PngChunk> PngChunks(const Bytes& file);

// A whole chunk (length, type, data, CRC) for a test to splice into a file.
Bytes MakePngChunk(const char* type, const Bytes& data);
