// libFuzzer target: the fuzzer's bytes straight into the batch tool's PNM codec, then the round
// trip.

#include "tests/fuzz/PnmRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!PnmRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
