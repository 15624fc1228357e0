// libFuzzer target: the fuzzer's bytes as a file for CRgbaImage::LoadBmp, then the round trip.

#include "platform/core/AfxMessageBox.h"
#include "tests/fuzz/BmpRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class SilentMessages final : public CMessagePresenter
{
public:
    int ShowMessage(const CString&, UINT) override { return IDOK; }
};

std::string ScratchFolder()
{
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fuzz-bmp-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentMessages silent;
    static const std::string folder = ScratchFolder();
    AfxSetMessagePresenter(&silent);
    const std::string input = folder + "/in.bmp";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (!BmpRoundTripHolds(input, folder + "/out.bmp"))
        std::abort();
    return 0;
}
