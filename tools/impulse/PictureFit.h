#pragma once
// Fitting a picture to the output's format: what each format holds, the refusal that names what
// would be lost, and the conversions that options allow. Nothing is lost in silence: 16-bit
// samples become 8-bit only with --depth 8 (v x 255 / 65535, rounded to nearest), alpha is
// dropped only with --flatten (each colour composited over --background). A grey picture
// becomes RGB where the format has no grey, which loses nothing.

#include "tools/impulse/ImageFiles.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct Conversions
{
    bool toDepth8 = false;                                 // --depth 8
    bool flatten = false;                                  // --flatten
    std::array<std::uint8_t, 3> background{255, 255, 255};  // --background, red green blue
    // --quality: JPEG's (95 without it); WebP becomes lossy at it (lossless without it).
    std::optional<int> quality;
};

// What a picture of this layout would lose in the format, as the refusal says it; empty when
// the format holds it as it is or as the conversions make it. Known from a file's header, so
// a picture is refused before any work is done on it.
std::string WhatWouldBeLost(int colours, int depth, bool hasAlpha, ImageFormat format, const Conversions& conversions);

// The picture as `format` holds it: `picture` itself when it fits as it is, else `converted`,
// filled as the conversions allow. Null, with what would be lost in `refusal`, when the format
// cannot hold it (or the memory for the conversion is short). The programs' record is what the
// BMP and PNG writers take for 8-bit colour; every other layout, and every PNM, is samples.
const Picture* FitPicture(const Picture& picture, ImageFormat format, const Conversions& conversions, Picture& converted,
                          std::string& refusal);

// The picture's pixels into `to`, of the same size: its colours (grey spread to RGB when `to`
// has three), its alpha where `to` keeps alpha (opaque in a fourth channel it does not keep),
// composited over the background where `to` drops alpha, rounded to 8 bits where `to` is 8-bit.
void ConvertPixels(const Picture& from, const SampleView& to, int toColours, bool toAlpha, const Conversions& conversions);
