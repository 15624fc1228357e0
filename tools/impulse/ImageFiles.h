#pragma once
// The tool's reading and writing of pictures. An input is opened without blocking and refused at
// once unless it is a regular file (or "-", standard input, any stream); its first bytes say
// its format, its header the picture's size, which is checked against the limits before any
// pixel memory is taken, and nothing past what that header promises is read. An output is saved
// through CFile (which never leaves a half-written file) or, where it names a stream (standard
// output, a descriptor, a FIFO or a device), written to that stream. Each failure says which
// file, which side, the routine's message and, where there is one, the reason.

#include "shared/image/RgbaImage.h"
#include "shared/image/SampleImage.h"
#include "tools/impulse/BatchReport.h"
#include "tools/impulse/ImageFormats.h"
#include "tools/impulse/ImageMetadata.h"
#include "tools/impulse/MemoryBudget.h"
#include "tools/impulse/PathNames.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The largest picture read unless --max-pixels says otherwise: 2^28 pixels, 1 GiB as RGBA.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 28;

// What reading may cost.
struct ReadLimits
{
    std::uint64_t maxPixels = kDefaultMaxPixels;  // 0: no limit
    std::optional<ImageFormat> output;            // a picture too large for it is refused from its header
    CMemoryBudget* memory = nullptr;              // shared by the files in flight; null: none
};

// A picture with what the tool must keep beside it: whether its file had alpha, what the file
// said of it, and the memory its work may take. BMP and 8-bit colour PNG pictures are held in
// the programs' record, as their decoders give them; every other one as samples, in the
// layout its file has. The operations are exact and fast on both.
struct Picture
{
    CRgbaImage image;
    CSampleImage samples;  // the picture, when not empty
    bool hasAlpha = false;
    ImageMetadata metadata;  // what the file said of its picture
    CMemoryLease memory;

    bool InRecord() const { return samples.Empty(); }
    SampleView View() const { return InRecord() ? ViewOf(image) : samples.View(); }
    int ColourChannels() const { return InRecord() ? 3 : samples.View().ColourChannels(); }
    int Depth() const { return InRecord() ? 8 : samples.View().depth; }
};

struct Conversions;

bool ReadPicture(const std::string& path, Picture& picture, Failure& failure, const ReadLimits& limits = {});
// The picture in the format, as it is or as the conversions make it fit (PictureFit.h); a
// picture the format cannot hold is refused, naming what would be lost.
bool WritePicture(const Picture& picture, ImageFormat format, const Conversions& conversions, const std::string& path,
                  Failure& failure);
// The record alone, as BMP or PNG: PNG keeps alpha when asked, and carries the metadata given;
// BMP has neither.
bool WritePicture(const CRgbaImage& image, bool keepAlpha, ImageFormat format, const std::string& path, Failure& failure,
                  const ImageMetadata& metadata = {});
