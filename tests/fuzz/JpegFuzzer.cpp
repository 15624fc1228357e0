// libFuzzer target: the fuzzer's bytes straight into the batch tool's JPEG codec, then the round
// trip.

#include "tests/fuzz/JpegRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!JpegRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
