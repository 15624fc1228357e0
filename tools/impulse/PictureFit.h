#pragma once
// Fitting a picture to the output's format: what each format holds, the refusal that names what
// would be lost, and the conversions that options allow. Nothing is lost in silence: 16-bit
// samples become 8-bit only with --depth 8 (v x 255 / 65535, rounded to nearest), alpha is
// dropped only with --flatten (each colour composited over --background). A grey picture
// becomes RGB where the format has no grey, which loses nothing.

#include "tools/impulse/ImageFiles.h"

#include <array>
#include <cstdint>
#include <string>

struct Conversions
{
    bool toDepth8 = false;                                 // --depth 8
    bool flatten = false;                                  // --flatten
    std::array<std::uint8_t, 3> background{255, 255, 255};  // --background, red green blue
};

// True when `format` can hold the picture as it is, or as the conversions make it: then `out`
// is either left empty (the picture fits as it is) or holds the converted picture. False, with
// what would be lost in `refusal`, otherwise (or when memory for the conversion is short).
bool FitPicture(const Picture& picture, ImageFormat format, const Conversions& conversions, Picture& out, std::string& refusal);
