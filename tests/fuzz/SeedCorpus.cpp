#include "tests/fuzz/SeedCorpus.h"

#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"

void WriteSeedCorpus(const std::string& folder)
{
    CRgbaImage f;
    MakeF(f, 5, 6);
    auto write = [&](const char* name, const BmpBuilder& b) { WriteAll(folder + "/" + name, b.Build()); };

    BmpBuilder bottomUp(5, 6);
    bottomUp.pixels = StoreRows(f, false, 1);
    write("bottom-up.bmp", bottomUp);
    BmpBuilder topDown(5, -6);
    topDown.pixels = StoreRows(f, true, 1);
    write("top-down.bmp", topDown);
    BmpBuilder wide = bottomUp;
    wide.pixels = StoreRows(f, false, 2);
    wide.sizeImage = static_cast<std::uint32_t>(wide.pixels.size());
    write("wide-padding.bmp", wide);
    BmpBuilder fromFileSize = bottomUp;
    fromFileSize.sizeImage = 0;
    write("size-from-bfsize.bmp", fromFileSize);
    BmpBuilder v5 = bottomUp;
    v5.infoSize = 124;
    v5.offBits = 138;
    write("v5-header.bmp", v5);
    write("one-pixel.bmp", BmpBuilder(1, 1));
    BmpBuilder bits32(2, 2);
    bits32.bitCount = 32;
    write("32-bit.bmp", bits32);
    BmpBuilder compressed(2, 2);
    compressed.compression = 1;
    write("compressed.bmp", compressed);
    BmpBuilder zeroWidth(0, 3);
    write("zero-width.bmp", zeroWidth);
    BmpBuilder shortSize(4, 4);
    shortSize.sizeImage = 10;
    write("short-size.bmp", shortSize);
    Bytes truncated = bottomUp.Build();
    truncated.resize(truncated.size() - 7);
    WriteAll(folder + "/truncated.bmp", truncated);
}

void WritePngSeedCorpus(const std::string& folder)
{
    const PngForm forms[] = {
        {0, 1, false, false, 9, 3, 1}, {0, 16, true, true, 5, 4, 2}, {2, 8, false, true, 6, 5, 3},
        {2, 16, true, false, 4, 4, 4}, {3, 2, true, true, 7, 3, 5},  {3, 8, false, false, 3, 3, 6},
        {4, 8, true, false, 5, 5, 7},  {6, 8, false, false, 8, 2, 8}, {6, 16, true, false, 3, 7, 9},
    };
    std::vector<std::uint32_t> expected;
    int n = 0;
    for (const auto& form : forms)
        WriteAll(folder + "/seed" + std::to_string(n++) + ".png", MakePng(form, expected));
    Bytes truncated = MakePng(forms[2], expected);
    truncated.resize(truncated.size() / 2);
    WriteAll(folder + "/truncated.png", truncated);
}
