// libFuzzer target: the fuzzer's bytes straight into the batch tool's WebP codec, then the round
// trip.

#include "tests/fuzz/WebpRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WebpRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
