#pragma once
// The property the PNM fuzzer checks on every input, shared with the regression test: whatever
// decodes is a well-formed picture, and writes, in both forms, into a file that reads back as
// the same samples; whatever is refused leaves no picture and has a message. All in memory.

#include <cstdint>
#include <span>

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool PnmRoundTripHolds(std::span<const std::uint8_t> file);
