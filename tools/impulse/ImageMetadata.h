#pragma once
// What a file says of its picture beyond the samples, in one form every codec reads into and
// writes from, so that it survives a change of format wherever the output can hold it. Each
// field is empty when the file did not say it. Filtering and corrupting change no field: the
// profile, the resolution and the words still describe the picture.

#include "shared/image/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class ResolutionUnit {
    None,  // the numbers give the pixels' aspect ratio only
    Inch,
    Centimetre,
    Metre,
};

struct Resolution
{
    double x = 0;  // pixels per unit; 0: not given
    double y = 0;
    ResolutionUnit unit = ResolutionUnit::None;

    bool Given() const { return x > 0 && y > 0; }
    // Pixels per unit of `to`; None and an absolute unit do not convert into each other, so
    // the numbers stay as they are between those.
    double In(ResolutionUnit to, double value) const;
};

struct ImageMetadata
{
    std::vector<std::uint8_t> icc;   // an ICC profile, as the profile's own bytes
    std::vector<std::uint8_t> exif;  // EXIF from its TIFF header on ("II*\0" or "MM\0*"), no "Exif\0\0" before it
    std::string xmp;                 // an XMP packet, UTF-8
    Resolution resolution;
    int orientation = 0;             // 1 to 8 as TIFF and EXIF define it; 0: not given
    // Words about the picture, keyword and text (UTF-8): "Description" is TIFF's
    // ImageDescription, "Comment" a JPEG comment; PNG's text chunks keep their own keywords.
    std::vector<std::pair<std::string, std::string>> texts;
    // A PNG's chunks as they stood (KeptPngChunks), for a PNG output: gAMA, cHRM, sRGB and
    // tIME have no place in other formats.
    std::vector<std::uint8_t> pngChunks;
    int tiffCompression = 0;         // a TIFF input's lossless compression (TIFF's tag value), kept by a TIFF output

    bool Empty() const
    {
        return icc.empty() && exif.empty() && xmp.empty() && !resolution.Given() && orientation == 0 && texts.empty() &&
               pngChunks.empty();
    }
};

inline double Resolution::In(ResolutionUnit to, double value) const
{
    const auto perMetre = [](ResolutionUnit of) {
        switch (of) {
        case ResolutionUnit::Inch: return 1 / 0.0254;
        case ResolutionUnit::Centimetre: return 100.0;
        case ResolutionUnit::Metre: return 1.0;
        case ResolutionUnit::None: break;
        }
        return 0.0;
    };
    if (unit == to || unit == ResolutionUnit::None || to == ResolutionUnit::None)
        return value;
    return value * perMetre(unit) / perMetre(to);
}

struct FreeDeleter
{
    void operator()(void* block) const { std::free(block); }
};

// An encoded file in a block from malloc, as the libraries hand theirs over.
using MallocBytes = std::unique_ptr<std::uint8_t[], FreeDeleter>;
