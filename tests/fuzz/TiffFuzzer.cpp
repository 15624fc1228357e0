// libFuzzer target: the fuzzer's bytes straight into the batch tool's TIFF codec, then the round
// trip.

#include "tests/fuzz/TiffRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!TiffRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
