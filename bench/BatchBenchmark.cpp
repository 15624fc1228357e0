// The batch tool over 48 pictures of 1000 x 750, as `impulse filter -o DIR` runs them, with one
// job and with two: on two cores the second should take at most 0.6 of the first's time. Then
// PNG load and save of one such picture through the tool beside libspng's own decode and encode
// of the same file in the same run (the tool's should be within 1.2 of the library's).
//
// Files live in /dev/shm where it can be written, so that the disk does not set the pace.
#include "platform/core/CString.h"
#include "shared/image/RgbaImage.h"
#include "tools/impulse/ImageFiles.h"
#include "tools/impulse/Impulse.h"

#include "bench/BenchFiles.h"

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 48;
constexpr int kWidth = 1000;
constexpr int kHeight = 750;

// Something like a photograph: smooth shapes, fine grain and 10 per cent impulse noise, so that
// PNG compresses it as it would a real picture and the filter has work.
void MakePicture(CRgbaImage& image, unsigned seed)
{
    image.Create(kWidth, kHeight);
    std::mt19937 random(seed);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / 97.0 + seed;
            const double v = y / 53.0;
            auto channel = [&](double phase) {
                const double smooth = 128 + 90 * std::sin(u + phase) * std::cos(v - phase);
                return static_cast<std::uint32_t>(std::clamp(smooth + static_cast<double>(random() % 9) - 4, 0.0, 255.0));
            };
            std::uint32_t pixel = channel(0) | channel(1.3) << 8 | channel(2.6) << 16 | 0xFF000000u;
            const std::uint32_t roll = random() % 20;
            if (roll < 2)
                pixel = roll == 0 ? 0xFF000000u : 0xFFFFFFFFu;
            image.m_pData[static_cast<std::size_t>(y) * kWidth + x] = pixel;
        }
    }
}

struct Folder
{
    Folder()
    {
        path = MakeScratchFolder("bench-batch");
        for (const char* format : {"bmp", "png"}) {
            std::filesystem::create_directory(path + "/" + format);
            for (int i = 0; i < kFiles; ++i) {
                CRgbaImage image;
                MakePicture(image, static_cast<unsigned>(i));
                Failure failure;
                const std::string file = path + "/" + format + "/p" + std::to_string(i) + "." + format;
                WritePicture(image, false, format[0] == 'p' ? ImageFormat::Png : ImageFormat::Bmp, file, failure);
                inputs[format[0] == 'p'].push_back(file);
            }
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
    std::vector<std::string> inputs[2];  // BMP, PNG
};

const Folder& Files()
{
    static const Folder folder;
    return folder;
}

// impulse filter -q -j N -o OUT <48 files>, in this process.
void BM_FilterFolder(benchmark::State& state)
{
    const auto jobs = std::to_string(state.range(0));
    const bool png = state.range(1) != 0;
    const std::string out = Files().path + "/out-" + jobs + (png ? "-png" : "-bmp");
    std::vector<std::string> args{"impulse", "filter", "-q", "-j", jobs, "-o", out};
    args.insert(args.end(), Files().inputs[png].begin(), Files().inputs[png].end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    for (auto _ : state) {
        if (RunImpulse(static_cast<int>(argv.size()), argv.data()) != 0)
            state.SkipWithError("the batch failed");
    }
    state.counters["files_per_s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PngLoadByTheTool(benchmark::State& state)
{
    const std::string& path = Files().inputs[1][0];
    for (auto _ : state) {
        Picture picture;
        Failure failure;
        benchmark::DoNotOptimize(ReadPicture(path, picture, failure));
    }
}

// The same file read into memory and decoded to RGBA8 by the library alone.
void BM_PngDecodeByLibspng(benchmark::State& state)
{
    const std::string& path = Files().inputs[1][0];
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = FileBytes(path);
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, bytes.data(), bytes.size());
        std::size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        void* out = std::malloc(size);
        benchmark::DoNotOptimize(spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
        std::free(out);
        spng_ctx_free(ctx);
    }
}

void BM_PngSaveByTheTool(benchmark::State& state)
{
    CRgbaImage image;
    MakePicture(image, 0);
    const std::string path = Files().path + "/saved-by-tool.png";
    for (auto _ : state) {
        Failure failure;
        benchmark::DoNotOptimize(WritePicture(image, false, ImageFormat::Png, path, failure));
    }
}

// The same picture, already as RGB8 rows, encoded by the library alone and written plainly.
void BM_PngEncodeByLibspng(benchmark::State& state)
{
    CRgbaImage image;
    MakePicture(image, 0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i) {
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(image.m_pData[i] >> (8 * c));
    }
    const std::string path = Files().path + "/saved-by-libspng.png";
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);  // as impulse writes
        spng_ihdr ihdr{};
        ihdr.width = kWidth;
        ihdr.height = kHeight;
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        spng_set_ihdr(ctx, &ihdr);
        spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        std::size_t size = 0;
        int error = 0;
        void* png = spng_get_png_buffer(ctx, &size, &error);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, png, size));
        ::close(fd);
        std::free(png);
        spng_ctx_free(ctx);
    }
}

}  // namespace

BENCHMARK(BM_FilterFolder)->ArgNames({"jobs", "png"})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PngLoadByTheTool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeByLibspng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveByTheTool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeByLibspng)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
