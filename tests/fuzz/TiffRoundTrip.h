#pragma once
// The property the TIFF fuzzer checks on every input, shared with the regression test: whatever
// decodes is a well-formed picture that the header reading agrees with, and writes, with the
// compression and metadata it came with, into a file that reads back as the same samples and
// metadata; whatever is refused leaves no picture and has a message, and a reason where libtiff
// or the reader had something to say. All in memory.

#include <cstdint>
#include <span>

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool TiffRoundTripHolds(std::span<const std::uint8_t> file);
