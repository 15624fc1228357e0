#pragma once
// Looking at pictures of samples in tests: every sample in order, the "F" fixture, equality.

#include "shared/image/SampleView.h"

#include <cstdint>
#include <vector>

// Every sample, top row first.
std::vector<std::uint32_t> AllSamples(const SampleView& view);

// A red "F" on blue, 3 x 5, 8-bit RGB: a flip, a shifted row or red and blue swapped show at a
// glance.
std::vector<std::uint32_t> FSamples();

// The same layout and the same samples, whatever the strides.
bool SameSamples(const SampleView& a, const SampleView& b);
