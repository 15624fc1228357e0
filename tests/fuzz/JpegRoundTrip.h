#pragma once
// The property the JPEG fuzzer checks on every input, shared with the regression test: whatever
// decodes is a well-formed picture whose header reads the same alone, and writes into a file
// that reads back at its size and layout with the same metadata; JPEG is lossy, so the samples
// themselves are not compared. Whatever is refused leaves no picture and has a message. All in
// memory.

#include <cstdint>
#include <span>

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool JpegRoundTripHolds(std::span<const std::uint8_t> file);
