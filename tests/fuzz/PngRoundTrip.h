#pragma once
// The property the PNG fuzzer checks on every input, shared with the regression test: whatever
// decodes is a well-formed record, opaque unless the file had alpha, and encodes into a PNG that
// decodes back as the same pixels with the same alpha. All in memory.

#include <cstdint>
#include <span>

// Pictures above this many pixels are refused before decoding, so that a few bytes claiming a
// huge picture cost no memory.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool PngRoundTripHolds(std::span<const std::uint8_t> file);
