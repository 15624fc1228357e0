// Load and save of one picture through the tool beside the library's own decode and encode of
// the same file with the same settings, in the same run: JPEG (quality 95, 4:4:4, optimised
// tables), TIFF (Deflate with the horizontal predictor, 8 and 16 bits) and WebP (lossless at
// the tool's effort). The tool's should be within 1.1 of the library's.
//
// Files live in /dev/shm where it can be written, so that the disk does not set the pace.
#include "tools/impulse/ImageFiles.h"
#include "tools/impulse/PictureFit.h"

#include "bench/BenchFiles.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// At 2000 x 1500 with three channels, a decoded picture holds 9,000,000 bytes at 8 bits and
// 18,000,000 at 16 bits, which is what LibraryDecode allocates for each file.
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// Something like a photograph: smooth shapes and fine grain, so that each codec works as it
// would on a real picture.
void MakePicture(CSampleImage& image, int depth)
{
    image.Create(kWidth, kHeight, 3, depth);
    // The fixed seed gives every run, and both depths, the same sequence of grain, so the 16-bit
    // picture is the 8-bit one's shapes at a finer scale.
    std::mt19937 random(7);
    const SampleView& view = image.View();
    // Samples are fractions of full scale: smooth lies in 0.15..0.85, grain adds -4/255..4/255,
    // and the product with top is truncated, e.g. 0.5 becomes 127 at 8 bits and 32767 at 16.
    const double top = depth == 16 ? 65535.0 : 255.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const double smooth = 0.5 + 0.35 * std::sin(x / 97.0 + c * 1.3) * std::cos(y / 53.0 - c * 1.3);
                const double grain = (static_cast<double>(random() % 9) - 4) / 255.0;
                view.SetSample(x, y, c, static_cast<std::uint32_t>(std::clamp(smooth + grain, 0.0, 1.0) * top));
            }
}

// One format under test: name labels the run and names its files, and depth picks which of the two
// shared pictures is written.
struct Case
{
    const char* name;
    ImageFormat format;
    int depth;
};

// The benchmark argument indexes this table, so jpeg is 0, tiff 1, tiff16 2 and webp 3; only TIFF
// is measured at 16 bits.
constexpr Case kCases[] = {
    {"jpeg", ImageFormat::Jpeg, 8},
    {"tiff", ImageFormat::Tiff, 8},
    {"tiff16", ImageFormat::Tiff, 16},
    {"webp", ImageFormat::Webp, 8},
};

struct Folder
{
    // Both pictures are built before any file is written, because each case's input file is
    // written by the tool from one of them.
    Folder()
    {
        path = MakeScratchFolder("bench-codecs");
        for (int depth : {8, 16}) {
            // depth / 16 maps 8 to slot 0 and 16 to slot 1.
            Picture& picture = pictures[depth / 16];
            MakePicture(picture.samples, depth);
        }
        for (const Case& c : kCases) {
            Failure failure;
            WritePicture(Of(c), c.format, {}, File(c), failure);
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
    // The same index rule as the constructor, so jpeg, tiff and webp share the 8-bit picture.
    const Picture& Of(const Case& c) const { return pictures[c.depth / 16]; }
    std::string File(const Case& c) const { return path + "/in-" + c.name; }
    std::string path;
    Picture pictures[2];  // 8 and 16 bits, RGB
};

// Built on first call and kept until exit, when its destructor removes the folder; each benchmark
// calls it before its timed loop.
const Folder& Files()
{
    static const Folder folder;
    return folder;
}

// Creates or empties the file and writes the whole buffer in one call, so the library encoders
// finish with a file on disk as the tool's save does.
void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, data, size));
    ::close(fd);
}

void ToolLoad(benchmark::State& state)
{
    // The argument comes from EveryCase and indexes kCases.
    const Case& c = kCases[state.range(0)];
    const std::string path = Files().File(c);  // the files are made before the clock runs
    for (auto _ : state) {
        Picture picture;
        Failure failure;
        // A failed read marks the run as skipped with the tool's own message.
        if (!ReadPicture(path, picture, failure))
            state.SkipWithError(failure.message.c_str());
    }
    state.SetLabel(c.name);
}

void ToolSave(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    // Every iteration writes over the same tool-<name> file.
    const std::string path = Files().path + "/tool-" + c.name;
    for (auto _ : state) {
        Failure failure;
        if (!WritePicture(Files().Of(c), c.format, {}, path, failure))
            state.SkipWithError(failure.message.c_str());
    }
    state.SetLabel(c.name);
}

void LibraryDecode(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    // For example tiff16 gives 2000 x 1500 x 3 x 2 = 18,000,000 bytes.
    const std::size_t outBytes = std::size_t{kWidth} * kHeight * 3 * (c.depth / 8);
    const std::string path = Files().File(c);
    for (auto _ : state) {
        // A picture's memory for each file, as any program that reads files takes it.
        const std::unique_ptr<std::uint8_t[]> picture(new std::uint8_t[outBytes]);
        const std::span<std::uint8_t> out(picture.get(), outBytes);
        const std::vector<std::uint8_t> bytes = FileBytes(path);
        if (c.format == ImageFormat::Jpeg) {
            jpeg_decompress_struct cinfo{};
            jpeg_error_mgr jerr{};
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
            jpeg_read_header(&cinfo, TRUE);
            jpeg_start_decompress(&cinfo);
            while (cinfo.output_scanline < cinfo.output_height) {
                // Output rows are packed at 8-bit RGB, 6000 bytes apart.
                JSAMPROW row = out.data() + std::size_t{cinfo.output_scanline} * kWidth * 3;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
        } else if (c.format == ImageFormat::Tiff) {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            const tstrip_t strips = TIFFNumberOfStrips(tif);
            std::size_t at = 0;
            // Strips land back to back in out, each at the end of the bytes decoded so far; a
            // strip that returns zero or an error adds nothing.
            for (tstrip_t s = 0; s < strips; ++s) {
                const tmsize_t got = TIFFReadEncodedStrip(tif, s, out.data() + at, static_cast<tmsize_t>(out.size() - at));
                at += got > 0 ? static_cast<std::size_t>(got) : 0;
            }
            TIFFClose(tif);
        } else {
            // Decodes straight into the picture's memory with a row stride of 6000 bytes.
            benchmark::DoNotOptimize(WebPDecodeRGBInto(bytes.data(), bytes.size(), out.data(), out.size(), kWidth * 3));
        }
        // Keeps the decoded memory live so the decode cannot be dropped.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(c.name);
}

void LibraryEncode(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const SampleView& view = Files().Of(c).samples.View();
    const std::string path = Files().path + "/library-" + c.name;
    for (auto _ : state) {
        if (c.format == ImageFormat::Jpeg) {
            jpeg_compress_struct cinfo{};
            jpeg_error_mgr jerr{};
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_compress(&cinfo);
            unsigned char* buffer = nullptr;
            unsigned long size = 0;
            jpeg_mem_dest(&cinfo, &buffer, &size);
            cinfo.image_width = kWidth;
            cinfo.image_height = kHeight;
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_RGB;
            jpeg_set_defaults(&cinfo);
            // These settings must follow jpeg_set_defaults, which would reset them: quality 95,
            // sampling factor 1 on all three components for 4:4:4, and optimised tables.
            jpeg_set_quality(&cinfo, 95, TRUE);
            for (int k = 0; k < 3; ++k)
                cinfo.comp_info[k].h_samp_factor = cinfo.comp_info[k].v_samp_factor = 1;
            cinfo.optimize_coding = TRUE;
            jpeg_start_compress(&cinfo, TRUE);
            while (cinfo.next_scanline < cinfo.image_height) {
                // Rows come from the shared picture at its own stride.
                JSAMPROW row = view.data + std::size_t{cinfo.next_scanline} * view.stride;
                jpeg_write_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_compress(&cinfo);
            WriteBytes(path, buffer, size);
            jpeg_destroy_compress(&cinfo);
            std::free(buffer);
        } else if (c.format == ImageFormat::Tiff) {
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.depth);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
            // As the tool writes: strips of about 256 KiB.
            const auto rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t{256} << 10) / view.RowBytes()));
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
            // With 6000-byte rows, 262144 / 6000 gives 43 rows per strip: 34 full strips and a
            // last one at y 1462 of 38 rows; strip numbers are y / rows.
            for (std::uint32_t y = 0; y < kHeight; y += rows) {
                const std::uint32_t n = std::min<std::uint32_t>(rows, kHeight - y);
                TIFFWriteEncodedStrip(tif, y / rows, view.data + y * view.stride, static_cast<tmsize_t>(n * view.stride));
            }
            TIFFClose(tif);
        } else {
            WebPConfig config;
            WebPConfigInit(&config);
            WebPConfigLosslessPreset(&config, 2);  // the tool's effort
            config.exact = 1;
            WebPPicture picture;
            WebPPictureInit(&picture);
            // The lossless encoder works on ARGB, so the RGB rows are imported straight into that
            // form.
            picture.use_argb = 1;
            picture.width = kWidth;
            picture.height = kHeight;
            WebPPictureImportRGB(&picture, view.data, static_cast<int>(view.stride));
            WebPMemoryWriter writer;
            WebPMemoryWriterInit(&writer);
            // The encoded bytes collect in the memory writer, are written out, and then the writer
            // and the picture are freed.
            picture.writer = WebPMemoryWrite;
            picture.custom_ptr = &writer;
            WebPEncode(&config, &picture);
            WriteBytes(path, writer.mem, writer.size);
            WebPMemoryWriterClear(&writer);
            WebPPictureFree(&picture);
        }
    }
    state.SetLabel(c.name);
}

void EveryCase(benchmark::internal::Benchmark* b)
{
    // One argument per case, so runs are named like ToolLoad/format:2.
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        b->Arg(static_cast<std::int64_t>(i));
    b->ArgName("format")->Unit(benchmark::kMillisecond);
}

}  // namespace

// Each tool benchmark is registered beside the library's counterpart for the same cases, so the
// two are timed in the same run.
BENCHMARK(ToolLoad)->Apply(EveryCase);
BENCHMARK(LibraryDecode)->Apply(EveryCase);
BENCHMARK(ToolSave)->Apply(EveryCase);
BENCHMARK(LibraryEncode)->Apply(EveryCase);

BENCHMARK_MAIN();
