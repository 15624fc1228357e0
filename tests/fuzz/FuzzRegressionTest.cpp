#include "shared/image/BmpCodec.h"
#include "tests/fuzz/BmpRoundTrip.h"
#include "tests/fuzz/JpegRoundTrip.h"
#include "tests/fuzz/PngRoundTrip.h"
#include "tests/fuzz/PnmRoundTrip.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/fuzz/TiffRoundTrip.h"
#include "tests/fuzz/WebpRoundTrip.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestFiles.h"
#include "tools/impulse/JpegCodec.h"
#include "tools/impulse/PngCodec.h"
#include "tools/impulse/PnmCodec.h"
#include "tools/impulse/TiffCodec.h"
#include "tools/impulse/WebpCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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

using Check = bool (*)(std::span<const std::uint8_t>);

struct Format
{
    const char* name;
    std::function<void(const std::string&)> writeSeeds;
    Check roundTripHolds;
    Check decodes;  // by the codec itself, so that a codec refusing everything cannot pass
};

const Format kFormats[] = {
    {"bmp", WriteSeedCorpus, BmpRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CRgbaImage i; return DecodeBmp(f, i) == BmpResult::Ok; }},
    {"png", WritePngSeedCorpus, PngRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CRgbaImage i; PngDecoded d; return DecodePng(f, i, d) == PngResult::Ok; }},
    {"pnm", WritePnmSeedCorpus, PnmRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CSampleImage i; PnmDecoded d; return DecodePnm(f, i, d) == PnmResult::Ok; }},
    {"jpeg", [](const std::string& folder) { WriteLibrarySeedCorpus("jpeg", folder); }, JpegRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CSampleImage i; ImageMetadata m; std::string r; return DecodeJpeg(f, i, m, r) == JpegResult::Ok; }},
    {"tiff", [](const std::string& folder) { WriteLibrarySeedCorpus("tiff", folder); }, TiffRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CSampleImage i; ImageMetadata m; std::string r; return DecodeTiff(f, i, m, r) == TiffResult::Ok; }},
    {"webp", [](const std::string& folder) { WriteLibrarySeedCorpus("webp", folder); }, WebpRoundTripHolds,
     [](std::span<const std::uint8_t> f) { CSampleImage i; ImageMetadata m; std::string r; return DecodeWebp(f, i, m, r) == WebpResult::Ok; }},
};

}  // namespace

// The seeds of every format, and every input the fuzzers ever broke on (kept in regressions/),
// hold all the round trips the fuzzers check, each codec refusing the other formats' files
// cleanly; the BMP file routine, which the fuzzer does not go through, reads each of them
// exactly as the codec decodes it.
TEST(FuzzRegressions, SeedsAndRecordedInputsHoldEveryRoundTrip)
{
    TempDir dir;
    RecordingMessages quiet;
    std::vector<std::filesystem::path> inputs;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::string folder = dir.Path(format.name);
        std::filesystem::create_directory(folder);
        format.writeSeeds(folder);
        const auto seeds = FilesIn(folder);
        EXPECT_TRUE(std::any_of(seeds.begin(), seeds.end(), [&](const auto& seed) { return format.decodes(ReadAll(seed.string())); }));
        inputs.insert(inputs.end(), seeds.begin(), seeds.end());
    }
    for (const auto& recorded : FilesIn(REGRESSIONS_DIR))
        inputs.push_back(recorded);
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        const Bytes file = ReadAll(input.string());
        for (const Format& format : kFormats)
            EXPECT_TRUE(format.roundTripHolds(file)) << format.name;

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
