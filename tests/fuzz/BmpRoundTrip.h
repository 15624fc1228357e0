#pragma once
// The property the BMP fuzzer checks on every input, shared with the regression test that
// replays what the fuzzer once found: whatever decodes is a well-formed record, encodes, and
// decodes back as the same pixels. All in memory.

#include <cstdint>
#include <span>

// False means the property broke (the reason goes to stderr); a refused input is no failure.
bool BmpRoundTripHolds(std::span<const std::uint8_t> file);
