#include "tests/fuzz/BmpRoundTrip.h"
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

// The seeds, and every input the fuzzer ever broke on (kept in regressions/), hold the round
// trip that the fuzzer checks.
TEST(FuzzRegressions, SeedsAndRecordedInputsHoldTheRoundTrip)
{
    TempDir dir;
    RecordingMessages quiet;
    std::filesystem::create_directory(dir.Path("seeds"));
    WriteSeedCorpus(dir.Path("seeds"));
    auto inputs = FilesIn(dir.Path("seeds"));
    ASSERT_GE(inputs.size(), 10u);
    for (const auto& recorded : FilesIn(REGRESSIONS_DIR))
        inputs.push_back(recorded);
    for (const auto& input : inputs)
        EXPECT_TRUE(BmpRoundTripHolds(input.string(), dir.Path("out.bmp"))) << input;
}
