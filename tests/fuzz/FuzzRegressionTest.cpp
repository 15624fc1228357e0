#include "shared/image/BmpCodec.h"
#include "tests/fuzz/BmpRoundTrip.h"
#include "tests/fuzz/PngRoundTrip.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

std::vector<std::filesystem::path> FilesIn(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// The seeds, and every input the fuzzers ever broke on (kept in regressions/), hold both round
// trips that the fuzzers check; the BMP file routine, which the fuzzer does not go through,
// reads each of them exactly as the codec decodes it.
TEST(FuzzRegressions, SeedsAndRecordedInputsHoldTheRoundTrips)
{
    TempDir dir;
    RecordingMessages quiet;
    std::filesystem::create_directory(dir.Path("seeds"));
    WriteSeedCorpus(dir.Path("seeds"));
    WritePngSeedCorpus(dir.Path("seeds"));
    auto inputs = FilesIn(dir.Path("seeds"));
    ASSERT_GE(inputs.size(), 20u);
    for (const auto& recorded : FilesIn(REGRESSIONS_DIR))
        inputs.push_back(recorded);
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        const Bytes file = ReadAll(input.string());
        EXPECT_TRUE(BmpRoundTripHolds(file));
        EXPECT_TRUE(PngRoundTripHolds(file));

        CRgbaImage decoded;
        const bool decodes = DecodeBmp(file, decoded) == BmpResult::Ok;
        CRgbaImage loaded;
        EXPECT_EQ(loaded.LoadBmp(CString::FromUtf8(input.string())), decodes);
        EXPECT_EQ(loaded.m_nWidth, decoded.m_nWidth);
        EXPECT_EQ(loaded.m_nHeight, decoded.m_nHeight);
        if (decodes) {
            EXPECT_TRUE(SamePixels(loaded, decoded));
        }
    }
}
