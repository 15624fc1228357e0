#pragma once
// The property the BMP fuzzer checks on every input, shared with the regression test that
// replays what the fuzzer once found: whatever loads is a well-formed record, saves, and
// loads back as the same pixels.

#include <string>

// Loads `input`; when that succeeds, saves to `scratch` and reloads. False means the property
// broke (the reason goes to stderr); a refused input is no failure.
bool BmpRoundTripHolds(const std::string& input, const std::string& scratch);
