#include "tests/fuzz/SeedCorpus.h"

#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"
#include "tools/impulse/JpegCodec.h"
#include "tools/impulse/TiffCodec.h"
#include "tools/impulse/WebpCodec.h"

#include <string_view>
#include <utility>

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

void WritePnmSeedCorpus(const std::string& folder)
{
    using namespace std::string_view_literals;
    // Written by hand: the codec writes no plain form, no comment, no odd maxval, no second picture.
    const std::pair<const char*, std::string_view> seeds[] = {
        {"plain.pbm", "P1\n# F\n4 5\n1111\n1000\n1110\n1000\n1000\n"sv},
        {"raw.pbm", "P4 10 2\n\263\177\000\300"sv},
        {"plain.pgm", "P2\n# grey\n3 2\n1000\n0 1 500\n999 1000 2\n"sv},
        {"raw.pgm", "P5 2 2 15\n\000\007\010\017"sv},
        {"plain.ppm", "P3 2 1 255\n255 0 0 0 0 255\n"sv},
        {"raw.ppm", "P6 2 1 65535\n\377\000\000\000\000\000\000\000\000\000\377\377"sv},
        {"rgba.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\001\002\003\004\005\006\007\010"sv},
        {"bw-alpha.pam", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\000\001\001\000"sv},
        {"two-images.pgm", "P5 1 1 255\n\007P5 1 1 255\n\010"sv},
    };
    for (const auto& [name, text] : seeds)
        WriteAll(std::string(folder).append("/").append(name), Bytes(text.begin(), text.end()));
}

namespace {

// A picture of the layout whose samples run through the depth's range, so that every seed
// holds more than one value in every channel.
CSampleImage Ramp(std::int32_t width, std::int32_t height, int channels, int depth)
{
    CSampleImage image;
    if (!image.Create(width, height, channels, depth))
        return image;
    const SampleView& view = image.View();
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                view.SetSample(x, y, c, static_cast<std::uint32_t>((x * 37 + y * 91 + c * 53) * (depth == 16 ? 257 : 1)) & view.MaxSample());
    return image;
}

}  // namespace

bool WriteLibrarySeedCorpus(const std::string& format, const std::string& folder)
{
    struct Layout
    {
        int channels;
        int depth;
        std::int32_t width;
        std::int32_t height;
    };
    const Layout layouts[] = {{1, 8, 5, 3}, {2, 8, 3, 4}, {3, 8, 7, 5}, {4, 8, 4, 4}, {1, 16, 3, 3}, {3, 16, 4, 2}, {4, 16, 2, 5}};
    ImageMetadata metadata;
    metadata.icc.assign(200, 7);
    metadata.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    metadata.resolution = {300, 300, ResolutionUnit::Inch};
    metadata.texts = {{"Comment", "seed"}, {"Description", "seed"}};
    int n = 0;
    for (const Layout& layout : layouts) {
        const CSampleImage image = Ramp(layout.width, layout.height, layout.channels, layout.depth);
        MallocBytes file;
        std::size_t size = 0;
        std::string reason;
        bool written = false;
        if (format == "jpeg")
            written = (layout.channels == 1 || layout.channels == 3) && layout.depth == 8 &&
                      EncodeJpeg(image.View(), {}, metadata, file, size, reason) == JpegResult::Ok;
        else if (format == "tiff")
            written = EncodeTiff(image.View(), {}, metadata, file, size, reason) == TiffResult::Ok;
        else if (format == "webp")
            written = layout.channels >= 3 && layout.depth == 8 &&
                      EncodeWebp(image.View(), WebpOptions{n % 2 == 0 ? -1 : 80}, metadata, file, size, reason) == WebpResult::Ok;
        else
            return false;
        if (!written)
            continue;
        const Bytes bytes(file.get(), file.get() + size);
        WriteAll(folder + "/seed" + std::to_string(n) + "." + format, bytes);
        WriteAll(folder + "/truncated" + std::to_string(n) + "." + format, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size / 2)));
        ++n;
    }
    return true;
}
