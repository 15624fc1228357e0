// The operations and the measures on numpy arrays: the same kernels, pool and rules as impulse,
// so that an array gives what impulse gives for a file of the same samples. The GIL is released
// while they run: calls from many Python threads share the pool.

#include "python/Module.h"
#include "python/NumpyImages.h"

#include "mottlix/noise/NoiseSamples.h"
#include "quelmar/filter/FilterMethod.h"
#include "quelmar/filter/ImpulseRestoration.h"
#include "quelmar/filter/MedianSamples.h"
#include "shared/image/ImageMetrics.h"
#include "tools/impulse/NoiseStart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kMaxSeed = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Where the result is made: `out` itself when the kernels can work in it and it is not part of
// the source's memory in another layout; else a new array, copied into `out` at the end.
struct ResultPlace
{
    PackedPicture target;
    std::optional<py::array> out;  // where the target must be copied at the end

    py::array Finish() const
    {
        if (!out)
            return target.array;
        if (!SameArray(target.array, *out))
            CopySamples(target.array, *out);
        return *out;
    }
};

ResultPlace PlaceFor(const py::array& image, const py::object& out, bool inPlaceAllowed)
{
    if (out.is_none())
        return {NewLike(image), std::nullopt};
    if (!py::isinstance<py::array>(out))
        throw py::type_error("out must be a numpy array");
    const auto outArray = py::reinterpret_borrow<py::array>(out);
    const SampleView view = OutputLayout(outArray, image);
    const bool shared = SameArray(outArray, image) ? !inPlaceAllowed : MayShareMemory(outArray, image);
    if (view.data == nullptr || shared)
        return {NewLike(image), outArray};
    return {{outArray, view}, outArray};
}

// Python's Ctrl-C between passes: a long run of passes stays interruptible.
void CheckSignals()
{
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

FilterMethod MethodOf(const py::handle& name)
{
    if (!PyUnicode_Check(name.ptr()))
        throw py::type_error("method must be a str");
    const std::optional<FilterMethod> method = FilterMethodNamed(name.cast<std::string>());
    if (!method)
        throw py::value_error(std::string("method must be ").append(kFilterMethodNames).append(", not ").append(py::repr(name).cast<std::string>()));
    return *method;
}

py::array Filter(const py::array& image, const py::handle& passesObject, const py::handle& methodName, const py::object& out)
{
    const auto passes = static_cast<std::int32_t>(IntegerIn(passesObject, "passes", 0, kMaxCount));
    const FilterMethod method = MethodOf(methodName);
    const PackedPicture source = Packed(image, "image");
    ResultPlace place = PlaceFor(source.array, out, true);
    const bool copyFirst = passes == 0 || method == FilterMethod::Detect;
    if (copyFirst && !SameArray(place.target.array, source.array))
        CopySamples(source.array, place.target.array);
    if (passes == 0)
        return place.Finish();
    bool done = true;
    {
        py::gil_scoped_release release;
        for (std::int32_t pass = 0; pass < passes && done; ++pass) {
            if (pass > 0)
                CheckSignals();
            if (method == FilterMethod::Detect)
                done = RestoreImpulses(place.target.view);
            else if (pass == 0)
                done = FilterSamples(source.view, place.target.view);  // no copy before the first pass
            else
                done = FilterSamples(place.target.view);
        }
    }
    if (!done)
        throw std::bad_alloc();
    return place.Finish();
}

struct NoiseArguments
{
    std::int32_t level;
    std::uint32_t seed;
    std::int32_t repeat;
};

NoiseArguments NoiseArgumentsOf(const py::handle& level, const py::handle& seed, const py::handle& repeat)
{
    return {static_cast<std::int32_t>(IntegerIn(level, "level", 0, 100)), static_cast<std::uint32_t>(IntegerIn(seed, "seed", 0, kMaxSeed)),
            static_cast<std::int32_t>(IntegerIn(repeat, "repeat", 0, kMaxCount))};
}

// The generator where the last of `repeat` corruptions of a picture of `pixels` starts: each
// one draws a value for every pixel, and only the last shows.
CNoiseGenerator LastCorruption(const NoiseArguments& noise, std::uint64_t pixels)
{
    CNoiseGenerator generator(noise.seed);
    generator.Skip(static_cast<std::uint64_t>(noise.repeat - 1) * pixels);
    return generator;
}

py::array Corrupt(const py::array& image, const py::handle& level, const py::handle& seed, const py::handle& repeat, const py::object& out)
{
    const NoiseArguments noise = NoiseArgumentsOf(level, seed, repeat);
    const PackedPicture source = Packed(image, "image");
    ResultPlace place = PlaceFor(source.array, out, true);
    if (noise.repeat == 0) {
        CopySamples(source.array, place.target.array);
        return place.Finish();
    }
    {
        py::gil_scoped_release release;
        CNoiseGenerator generator = LastCorruption(noise, source.view.PixelCount());
        CorruptSamples(source.view, place.target.view, noise.level, generator);
    }
    return place.Finish();
}

// The noise of one window of a larger picture, as Dask's blocks need it: every row of the
// window draws from the generator jumped ahead to that row's first pixel in the whole picture.
void CorruptRows(const SampleView& source, const SampleView& target, const NoiseArguments& noise, std::int64_t width, std::int64_t height,
                 std::int64_t y0, std::int64_t x0)
{
    const CNoiseGenerator start = LastCorruption(noise, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    if (source.width == width) {
        CNoiseGenerator generator = start;
        generator.Skip(static_cast<std::uint64_t>(y0) * static_cast<std::uint64_t>(width));
        CorruptSamples(source, target, noise.level, generator);
        return;
    }
    for (std::int32_t y = 0; y < source.height; ++y) {
        SampleView from = source;
        SampleView to = target;
        from.data += static_cast<std::size_t>(y) * from.stride;
        to.data += static_cast<std::size_t>(y) * to.stride;
        from.height = to.height = 1;
        CNoiseGenerator generator = start;
        generator.Skip(static_cast<std::uint64_t>(y0 + y) * static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(x0));
        CorruptSamples(from, to, noise.level, generator, NoiseKernel::Best, ThreadUse{});
    }
}

// A Dask block's noise: `tile` is the window at (y0, x0) of a full_height x full_width picture.
py::array CorruptTile(const py::array& tile, const py::handle& level, const py::handle& seed, const py::handle& repeat,
                      const py::handle& fullWidth, const py::handle& fullHeight, const py::handle& top, const py::handle& left)
{
    const NoiseArguments noise = NoiseArgumentsOf(level, seed, repeat);
    const PackedPicture source = Packed(tile, "tile");
    const std::int64_t width = IntegerIn(fullWidth, "full_width", 1, kMaxCount);
    const std::int64_t height = IntegerIn(fullHeight, "full_height", 1, kMaxCount);
    const std::int64_t y0 = IntegerIn(top, "y0", 0, height - source.view.height);
    const std::int64_t x0 = IntegerIn(left, "x0", 0, width - source.view.width);
    const PackedPicture target = NewLike(source.array);
    if (noise.repeat == 0) {
        CopySamples(source.array, target.array);
        return target.array;
    }
    {
        py::gil_scoped_release release;
        CorruptRows(source.view, target.view, noise, width, height, y0, x0);
    }
    return target.array;
}

ImageMetrics Compare(const py::array& a, const py::array& b)
{
    const PackedPicture first = Packed(a, "a");
    const PackedPicture second = Packed(b, "b");
    ImageMetrics metrics;
    bool measured = false;
    {
        py::gil_scoped_release release;
        measured = MeasureImages(first.view, second.view, metrics);
    }
    if (!measured) {
        throw py::value_error(std::string("a and b must have the same size, colour channels and dtype (alpha aside), not ")
                                  .append(Describe(a)).append(" and ").append(Describe(b)));
    }
    return metrics;
}

std::uint32_t VarySeed(const py::handle& seed, const py::handle& name)
{
    const auto base = static_cast<std::uint32_t>(IntegerIn(seed, "seed", 0, kMaxSeed));
    return VariedStart(base, FileName(FileSystemBytes(name)));
}

// The benchmark's yardstick: the shortest of `repeats` passes of the kernel alone, in seconds,
// on a packed copy of the picture, as a C++ caller would run it.
double KernelSeconds(const py::array& image, const py::handle& repeatsObject)
{
    const auto repeats = IntegerIn(repeatsObject, "repeats", 1, 1000);
    const PackedPicture source = Packed(image, "image");
    const PackedPicture work = NewLike(source.array);
    CopySamples(source.array, work.array);
    py::gil_scoped_release release;
    double best = std::numeric_limits<double>::infinity();
    for (std::int64_t k = 0; k < repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (!FilterSamples(work.view))
            return std::numeric_limits<double>::quiet_NaN();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::string MetricsText(const ImageMetrics& metrics)
{
    std::string text = "Metrics(psnr=";
    text.append(std::isinf(metrics.psnr) ? "inf" : py::repr(py::float_(metrics.psnr)).cast<std::string>());
    text.append(", ssim=").append(py::repr(py::float_(metrics.ssim)).cast<std::string>());
    text.append(", mse=").append(py::repr(py::float_(metrics.mse)).cast<std::string>());
    text.append(", mae=").append(py::repr(py::float_(metrics.mae)).cast<std::string>());
    return text.append(", differing=").append(std::to_string(metrics.differing)).append(")");
}

}  // namespace

void BindImages(py::module_& module)
{
    py::class_<ImageMetrics>(module, "Metrics", R"(How far one picture is from another, over their colour channels (alpha never counts).

psnr: peak signal-to-noise ratio in dB against the dtype's maximum (255 or 65535); inf when
      no sample differs.
ssim: structural similarity (Gaussian window, sigma 1.5, K1 0.01, K2 0.03), the channels
      averaged; NaN for a picture smaller than 11 x 11.
mse, mae: mean squared and mean absolute error over all colour samples.
differing: pixels with any colour sample different.)")
        .def_readonly("psnr", &ImageMetrics::psnr)
        .def_readonly("ssim", &ImageMetrics::ssim)
        .def_readonly("mse", &ImageMetrics::mse)
        .def_readonly("mae", &ImageMetrics::mae)
        .def_readonly("differing", &ImageMetrics::differing)
        .def("__repr__", &MetricsText);

    module.def("filter", &Filter, py::arg("image"), py::arg("passes") = 1, py::kw_only(), py::arg("method") = "multilevel",
               py::arg("out") = py::none(),
               R"(Removes impulse noise: `passes` passes of the method.

method="multilevel" (quelmar's filter): each pass takes, for every colour sample, the median of
three: the median of the pixel and its four neighbours across, the median of the pixel and its
four diagonal neighbours, and the pixel itself; the picture's edge pixels are repeated beyond it.
method="detect": only the samples taken for impulses (0 or the dtype's maximum, outside regions
of the picture's own black or white) change, each restored from its noise-free neighbours; it
holds from light noise to 95 % and to salt and pepper per channel as well. Alpha is never changed.

image: uint8 or uint16 array, (H, W) or (H, W, C) with C 1 to 4 (grey, grey and alpha, RGB,
       RGBA), any strides.
passes: 0 or more.
out: an array of the same shape and dtype to hold the result (it may be `image` itself);
     a new array when not given.
Returns the result. Raises ValueError for an array or argument it cannot take.)");

    module.def("corrupt", &Corrupt, py::arg("image"), py::arg("level"), py::kw_only(), py::arg("seed") = 1, py::arg("repeat") = 1,
               py::arg("out") = py::none(),
               R"(Adds impulse noise: about `level` per cent of the pixels become black or white.

Every pixel, row by row from the top, draws one value from the noise generator (the C runtime's
linear congruential `rand`, state * 214013 + 2531011 mod 2^32, starting at `seed`): when the
value mod 100 is below `level`, the pixel's colour samples all become 0 (value mod 1000 below
500) or the dtype's maximum, and alpha becomes opaque; other pixels are copied. The same
picture, level and seed give the same noise as `impulse corrupt --seed`.

image: uint8 or uint16 array, (H, W) or (H, W, C) with C 1 to 4, any strides.
level: 0 to 100. seed: 0 to 2^32 - 1 (1 is the noise program's own start).
repeat: corruptions in a row, each of the original; the last is returned (0: a copy).
out: an array of the same shape and dtype for the result (it may be `image`); new when not given.)");

    module.def("_corrupt_tile", &CorruptTile, py::arg("tile"), py::arg("level"), py::kw_only(), py::arg("seed") = 1,
               py::arg("repeat") = 1, py::arg("full_width"), py::arg("full_height"), py::arg("y0"), py::arg("x0"),
               R"(The noise `corrupt` gives a (full_height x full_width) picture, on its window whose top-left
pixel is (y0, x0) and whose original samples are `tile`: equal to
corrupt(full, ...)[y0:y0 + h, x0:x0 + w]. For the Dask module's blocks.)");

    module.def("_kernel_seconds", &KernelSeconds, py::arg("image"), py::arg("repeats") = 5,
               "The shortest time of one filter pass over a packed copy of `image`, in the kernel alone: the benchmark's yardstick.");

    module.def("compare", &Compare, py::arg("a"), py::arg("b"),
               R"(Measures b against a: a Metrics with psnr, ssim, mse, mae and differing.

a, b: arrays of the same size, colour channels and dtype (uint8 or uint16); alpha, where either
has it, is ignored. SSIM is scikit-image's structural_similarity(gaussian_weights=True,
sigma=1.5, use_sample_covariance=False, data_range=the dtype's maximum, channel_axis=-1).
Raises ValueError when they cannot be compared.)");

    module.def("vary_seed", &VarySeed, py::arg("seed"), py::arg("name"),
               R"(The noise's start for a file of this name under `impulse corrupt --vary --seed SEED`.

seed: 0 to 2^32 - 1. name: the file's name (str, bytes or path); folders are ignored.
The start is a hash of the seed and the name's bytes, fixed so that a data set made with
--vary gets the same noise on any machine.)");
}
