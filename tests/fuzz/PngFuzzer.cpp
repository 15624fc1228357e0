// libFuzzer target: the fuzzer's bytes straight into the batch tool's PNG codec, then the round
// trip.

#include "tests/fuzz/PngRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!PngRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
