// libFuzzer target: the fuzzer's bytes straight into the BMP codec, then the round trip.

#include "tests/fuzz/BmpRoundTrip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!BmpRoundTripHolds({data, size}))
        std::abort();
    return 0;
}
