#pragma once
// The property the WebP fuzzer checks on every input, shared with the regression test: whatever
// decodes is a well-formed picture, and writes losslessly, with its metadata, into a file that
// reads back as the same samples and the same metadata; whatever is refused leaves no picture
// and has a message and a reason. All in memory.

#include <cstdint>
#include <span>

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool WebpRoundTripHolds(std::span<const std::uint8_t> file);
