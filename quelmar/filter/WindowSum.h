#pragma once
// A window's sum over a row of column sums, for the detection's and the restoration's kernels.
// In an unnamed namespace, as their bodies are: each kernel's file is compiled for its own
// instruction set, and must not share a copy with another.

#include <cstddef>

namespace {

// The sum of the 2 x kReach + 1 column sums around x, in the sums' own type: byte sums stay
// bytes (whole numbers below 256), so that their loops are vectorised a byte a lane.
template <int kReach, class Sum>
inline Sum WindowSum(const Sum* __restrict sums, std::ptrdiff_t x)
{
    Sum sum = 0;
    for (int k = -kReach; k <= kReach; ++k)
        sum = static_cast<Sum>(sum + sums[x + k]);
    return sum;
}

}  // namespace
