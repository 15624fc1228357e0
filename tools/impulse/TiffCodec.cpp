#include "tools/impulse/TiffCodec.h"

#include "shared/image/LargeBuffer.h"
#include "tools/impulse/Messages.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

namespace {

constexpr ResultMessage<TiffResult> kMessages[] = {
    {TiffResult::NotTiff, "The file is not of a TIFF type!"},
    {TiffResult::Damaged, "The TIFF image is damaged!"},
    {TiffResult::Unsupported, "The TIFF image is of an unsupported format!"},
    {TiffResult::ManyPages, "The TIFF image holds more than one picture!"},
    {TiffResult::TooLarge, kImageTooLarge},
    {TiffResult::NoPixelMemory, kNoImageMemory},
    {TiffResult::NoEncodeMemory, kNoBufferMemory},
    {TiffResult::CannotEncode, "Cannot encode a TIFF image!"},
};

// The most libtiff may take in one allocation for one handle. Reading maps the caller's bytes,
// so strips and tiles are decoded in place; what libtiff allocates is its tag data, strip and
// tile tables and codec state, which no real picture brings near this, while a few hostile
// bytes claiming huge tables cost no more.
constexpr tmsize_t kLibraryAllocLimit = tmsize_t{256} << 20;

// Pages are counted up to here: enough to say how many a real file holds, and a chain of
// millions of tiny directories costs no more than this.
constexpr int kPageLimit = 10000;

// A tile buffer larger than the picture itself is allowed up to this (a small picture in one
// large tile is legal); beyond, a tile of a few header bytes could cost gigabytes.
constexpr std::uint64_t kTileSlack = std::uint64_t{64} << 20;
// All the tiles together may decode to this, or to 16 times the picture: real tiles reach
// little past its edges, while every tile of a hostile file may point at the same few bytes
// that inflate to a huge tile.
constexpr std::uint64_t kTileWork = std::uint64_t{256} << 20;

// Strips the writer aims at: large enough that their tables and per-strip codec starts cost
// nothing, small enough to hold in cache.
constexpr std::size_t kStripBytes = std::size_t{256} << 10;

// Beyond this the writer makes a BigTIFF: a classic file's offsets end at 4 GiB, and Deflate
// or PackBits may grow incompressible samples a little.
constexpr std::uint64_t kClassicLimit = std::uint64_t{3} << 30;

constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

// libtiff's words while one handle is open. Errors and warnings go to these, never to
// libtiff's global handlers, which every thread shares.
struct Messages
{
    std::string error;    // the first: later ones are mostly its consequences
    std::string warning;  // the last
    // Warnings that tell of broken data: libjpeg and the fax decoders go on past missing or
    // broken data with a warning alone, filling the rest with grey or white.
    int broken = 0;

    void Clear() { *this = Messages(); }
    // The best words for a failure, or `fallback` when libtiff gave none.
    std::string Reason(const char* fallback) const { return !error.empty() ? error : !warning.empty() ? warning : fallback; }
};

std::string Formatted(const char* format, va_list arguments)
{
    char text[400];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length <= 0)
        return {};
    return std::string(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto& messages = *static_cast<Messages*>(user);
    if (messages.error.empty())
        messages.error = Formatted(format, arguments);
    return 1;  // handled: the global handlers are not called
}

int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list arguments)
{
    auto& messages = *static_cast<Messages*>(user);
    messages.warning = Formatted(format, arguments);
    // libtiff names libjpeg's own warnings "JPEGLib", and its fax decoders after themselves.
    if (module != nullptr && (std::strcmp(module, "JPEGLib") == 0 || std::strncmp(module, "Fax", 3) == 0))
        ++messages.broken;
    return 1;
}

struct HandleCloser
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using Handle = std::unique_ptr<TIFF, HandleCloser>;

struct OptionsFreer
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using Options = std::unique_ptr<TIFFOpenOptions, OptionsFreer>;

// This call's handlers and the allocation cap; null when the memory for them cannot be had.
Options OpenOptions(Messages& messages)
{
    Options options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &messages);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLibraryAllocLimit);
    }
    return options;
}

// Where a seek lands, or -1 when it would leave the range of offsets.
toff_t SeekFrom(std::uint64_t at, std::uint64_t end, toff_t offset, int whence)
{
    constexpr auto kFar = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto delta = static_cast<std::int64_t>(offset);
    std::uint64_t base = 0;
    if (whence == SEEK_SET)
        return offset <= kFar ? offset : static_cast<toff_t>(-1);
    if (whence == SEEK_CUR)
        base = at;
    else if (whence == SEEK_END)
        base = end;
    else
        return static_cast<toff_t>(-1);
    if (delta < 0 ? static_cast<std::uint64_t>(-(delta + 1)) + 1 > base : static_cast<std::uint64_t>(delta) > kFar - base)
        return static_cast<toff_t>(-1);
    return delta < 0 ? base - (static_cast<std::uint64_t>(-(delta + 1)) + 1) : base + static_cast<std::uint64_t>(delta);
}

// The caller's bytes as a file that libtiff reads and maps; nothing is copied or written.
struct Source
{
    std::span<const std::uint8_t> bytes;
    std::uint64_t at = 0;
};

tmsize_t ReadSource(thandle_t handle, void* buffer, tmsize_t count)
{
    auto& source = *static_cast<Source*>(handle);
    if (count <= 0 || source.at >= source.bytes.size())
        return 0;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source.bytes.size() - source.at));
    std::memcpy(buffer, source.bytes.data() + source.at, length);
    source.at += length;
    return static_cast<tmsize_t>(length);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekSource(thandle_t handle, toff_t offset, int whence)
{
    auto& source = *static_cast<Source*>(handle);
    const toff_t to = SeekFrom(source.at, source.bytes.size(), offset, whence);
    if (to != static_cast<toff_t>(-1))
        source.at = to;
    return to;
}

int CloseNothing(thandle_t)
{
    return 0;
}

toff_t SourceSize(thandle_t handle)
{
    return static_cast<Source*>(handle)->bytes.size();
}

// libtiff only reads a mapped file: it copies strips before it reverses their bits.
int MapSource(thandle_t handle, void** base, toff_t* size)
{
    const auto& source = *static_cast<Source*>(handle);
    if (source.bytes.empty())
        return 0;
    *base = const_cast<std::uint8_t*>(source.bytes.data());
    *size = source.bytes.size();
    return 1;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// A file that grows in a block from malloc as libtiff writes it, handed over whole.
struct Sink
{
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::uint64_t at = 0;
    bool noMemory = false;

    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() { std::free(data); }

    bool Reserve(std::uint64_t end)
    {
        if (end <= capacity)
            return true;
        if (end > std::numeric_limits<std::size_t>::max() / 4) {
            noMemory = true;
            return false;
        }
        const std::size_t grown = std::max({static_cast<std::size_t>(end), capacity * 2, std::size_t{64} << 10});
        auto* larger = static_cast<std::uint8_t*>(std::realloc(data, grown));
        if (larger == nullptr) {
            noMemory = true;
            return false;
        }
        data = larger;
        capacity = grown;
        return true;
    }
};

tmsize_t WriteSink(thandle_t handle, void* buffer, tmsize_t count)
{
    auto& sink = *static_cast<Sink*>(handle);
    if (count <= 0)
        return 0;
    const std::uint64_t end = sink.at + static_cast<std::uint64_t>(count);
    if (end < sink.at || !sink.Reserve(end))
        return 0;
    // A seek past the end leaves a gap, which reads as zeros.
    if (sink.at > sink.size)
        std::memset(sink.data + sink.size, 0, static_cast<std::size_t>(sink.at) - sink.size);
    std::memcpy(sink.data + sink.at, buffer, static_cast<std::size_t>(count));
    sink.at = end;
    sink.size = std::max(sink.size, static_cast<std::size_t>(end));
    return count;
}

tmsize_t ReadSink(thandle_t handle, void* buffer, tmsize_t count)
{
    auto& sink = *static_cast<Sink*>(handle);
    if (count <= 0 || sink.at >= sink.size)
        return 0;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), sink.size - sink.at));
    std::memcpy(buffer, sink.data + sink.at, length);
    sink.at += length;
    return static_cast<tmsize_t>(length);
}

toff_t SeekSink(thandle_t handle, toff_t offset, int whence)
{
    auto& sink = *static_cast<Sink*>(handle);
    const toff_t to = SeekFrom(sink.at, sink.size, offset, whence);
    if (to != static_cast<toff_t>(-1))
        sink.at = to;
    return to;
}

toff_t SinkSize(thandle_t handle)
{
    return static_cast<Sink*>(handle)->size;
}

TiffResult Refuse(TiffResult result, std::string& reason, std::string why)
{
    reason = std::move(why);
    return result;
}

std::string SizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width).append(" x ").append(std::to_string(height));
}

// The pages of the file's main chain of directories, counted from the raw bytes rather than
// through libtiff, whose counting reads on without a bound. A directory seen before (a loop)
// ends the chain, as libtiff ends it.
struct PageCount
{
    int pages = 0;
    bool leavesBytes = false;  // an offset or a directory beyond the bytes ended the count
};

PageCount CountPages(std::span<const std::uint8_t> file)
{
    PageCount count;
    const bool little = file[0] == 'I';
    const std::uint64_t size = file.size();
    const auto read = [&](std::uint64_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint64_t byte = file[static_cast<std::size_t>(at) + static_cast<std::size_t>(little ? bytes - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    };
    const bool big = read(2, 2) == 43;
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int linkBytes = big ? 8 : 4;
    if (size < (big ? 16u : 8u)) {
        count.leavesBytes = true;
        return count;
    }
    std::uint64_t next = read(big ? 8 : 4, linkBytes);
    std::unordered_set<std::uint64_t> seen;
    while (next != 0 && count.pages < kPageLimit) {
        if (!seen.insert(next).second)
            break;
        if (next > size || size - next < static_cast<std::uint64_t>(countBytes)) {
            count.leavesBytes = true;
            break;
        }
        const std::uint64_t entries = read(next, countBytes);
        const std::uint64_t room = size - next - static_cast<std::uint64_t>(countBytes);
        if (entries > room / static_cast<std::uint64_t>(entryBytes) ||
            room - entries * static_cast<std::uint64_t>(entryBytes) < static_cast<std::uint64_t>(linkBytes)) {
            count.leavesBytes = true;
            break;
        }
        ++count.pages;
        next = read(next + static_cast<std::uint64_t>(countBytes) + entries * static_cast<std::uint64_t>(entryBytes), linkBytes);
    }
    return count;
}

std::string PagesText(int pages)
{
    std::string text = std::to_string(pages);
    text.append(pages >= kPageLimit ? " pages or more" : " pages");
    return text.append("; only single pictures are read");
}

// How a palette's colour map holds its colours.
enum class MapScale {
    Bytes,  // every entry below 256: 8-bit values as they are
    High,   // every entry a multiple of 257: 8-bit values scaled, the high byte is the value
    Wide,   // 16-bit values
};

// What the first directory holds, and what the reader makes of it.
struct Layout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;  // a pixel's, stored
    bool tiled = false;
    bool bilevel = false;       // 1-bit grey
    bool palette = false;
    bool invert = false;        // MinIsWhite
    bool jpegYCbCr = false;     // libjpeg converts to RGB
    MapScale scale = MapScale::Bytes;
    const std::uint16_t* map[3] = {};
    int channels = 0;           // decoded
    int depth = 0;

    bool Separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
    // The bytes a row of `count` pixels takes as libtiff decodes it, of one plane or of all.
    std::uint64_t RowBytes(std::uint32_t count) const
    {
        const std::uint64_t bitsPerPixel = std::uint64_t{bits} * (Separate() ? 1u : samples);
        return (std::uint64_t{count} * bitsPerPixel + 7) / 8;
    }
    std::uint64_t PictureBytes() const
    {
        return std::uint64_t{width} * height * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(depth / 8);
    }
};

std::string PhotometricText(std::uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_SEPARATED: return "CMYK (separated) samples";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return "Lab samples";
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: return "LogLuv samples";
    case PHOTOMETRIC_MASK: return "a transparency mask";
    default: return "photometric interpretation " + std::to_string(photometric);
    }
}

MapScale ScaleOf(const std::uint16_t* const map[3], std::size_t entries)
{
    bool bytes = true;
    bool high = true;
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < entries; ++i) {
            bytes = bytes && map[c][i] < 256;
            high = high && map[c][i] % 257 == 0;
        }
    }
    return bytes ? MapScale::Bytes : high ? MapScale::High : MapScale::Wide;
}

// Reads the directory's layout and says whether the reader takes it.
TiffResult ReadLayout(TIFF* tif, Layout& layout, std::string& reason)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
        return Refuse(TiffResult::Damaged, reason, "no width or height");
    if (layout.width == 0 || layout.height == 0)
        return Refuse(TiffResult::Damaged, reason, layout.width == 0 ? "width 0" : "height 0");

    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
    if (layout.compression == COMPRESSION_OJPEG)
        return Refuse(TiffResult::Unsupported, reason, "old-style JPEG compression (6)");
    if (!TIFFIsCODECConfigured(layout.compression))
        return Refuse(TiffResult::Unsupported, reason,
                      "compression " + std::to_string(layout.compression) + ", which this build of libtiff does not decode");

    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format != SAMPLEFORMAT_UINT) {
        return Refuse(TiffResult::Unsupported, reason,
                      format == SAMPLEFORMAT_IEEEFP ? "floating-point samples"
                      : format == SAMPLEFORMAT_INT  ? "signed samples"
                                                    : "samples of format " + std::to_string(format));
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        return Refuse(TiffResult::Damaged, reason, "no photometric interpretation");
    layout.tiled = TIFFIsTiled(tif) != 0;

    int colours = 0;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISWHITE:
        layout.invert = true;
        colours = 1;
        break;
    case PHOTOMETRIC_MINISBLACK: colours = 1; break;
    case PHOTOMETRIC_PALETTE:
        layout.palette = true;
        colours = 1;
        break;
    case PHOTOMETRIC_RGB: colours = 3; break;
    case PHOTOMETRIC_YCBCR:
        // libjpeg converts YCbCr to RGB and upsamples it; libtiff does neither for other codecs.
        if (layout.compression != COMPRESSION_JPEG)
            return Refuse(TiffResult::Unsupported, reason, "YCbCr samples not compressed as JPEG");
        if (layout.planar != PLANARCONFIG_CONTIG)
            return Refuse(TiffResult::Unsupported, reason, "YCbCr samples in separate planes");
        layout.jpegYCbCr = true;
        colours = 3;
        break;
    default: return Refuse(TiffResult::Unsupported, reason, PhotometricText(layout.photometric));
    }

    if (layout.samples < colours)
        return Refuse(TiffResult::Damaged, reason, std::to_string(layout.samples) + " samples a pixel, fewer than its colours");
    const int extra = layout.samples - colours;
    if (extra > 1)
        return Refuse(TiffResult::Unsupported, reason, std::to_string(extra) + " extra samples");
    if (extra == 1) {
        if (layout.palette)
            return Refuse(TiffResult::Unsupported, reason, "a palette with an extra sample");
        std::uint16_t declared = 0;
        std::uint16_t* types = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &declared, &types);
        // libtiff describes a sample beyond the colours that no tag describes as unspecified.
        if (declared < 1 || types == nullptr || (types[0] != EXTRASAMPLE_ASSOCALPHA && types[0] != EXTRASAMPLE_UNASSALPHA))
            return Refuse(TiffResult::Unsupported, reason, "an extra sample that is not alpha");
    }

    const int bits = layout.bits;
    if (layout.palette) {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
            return Refuse(TiffResult::Unsupported, reason, "a palette of " + std::to_string(bits) + "-bit indices");
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || red == nullptr || green == nullptr || blue == nullptr)
            return Refuse(TiffResult::Damaged, reason, "a palette without a colour map");
        layout.map[0] = red;
        layout.map[1] = green;
        layout.map[2] = blue;
        layout.scale = ScaleOf(layout.map, std::size_t{1} << bits);
        layout.channels = 3;
        layout.depth = layout.scale == MapScale::Wide ? 16 : 8;
    } else {
        layout.bilevel = bits == 1 && colours == 1 && extra == 0;
        if (!layout.bilevel && bits != 8 && bits != 16)
            return Refuse(TiffResult::Unsupported, reason, std::to_string(bits) + "-bit samples");
        layout.channels = colours + extra;
        layout.depth = layout.bilevel ? 8 : bits;
    }

    if (layout.width > kMaxSide || layout.height > kMaxSide)
        return Refuse(TiffResult::TooLarge, reason, SizeText(layout.width, layout.height));
    return TiffResult::Ok;
}

// One open file for reading, with its messages and its first directory's layout.
class CReader
{
public:
    // Opens the file and reads its first directory: Ok, or the refusal.
    TiffResult Open(std::span<const std::uint8_t> file, std::string& reason)
    {
        if (!HasTiffSignature(file))
            return TiffResult::NotTiff;
        m_source.bytes = file;
        const Options options = OpenOptions(m_messages);
        if (!options)
            return TiffResult::NoPixelMemory;
        // "r": libtiff maps the file (through MapSource) and reads strips in place.
        m_tif.reset(TIFFClientOpenExt("TIFF", "r", &m_source, ReadSource, WriteNothing, SeekSource, CloseNothing, SourceSize, MapSource,
                                      UnmapNothing, options.get()));
        if (!m_tif)
            return Refuse(TiffResult::Damaged, reason, m_messages.Reason("libtiff cannot open the file"));
        m_pages = CountPages(file);
        m_pages.pages = std::max(m_pages.pages, 1);
        return TiffResult::Ok;
    }

    // Opens the file, and refuses more than one page or a layout the reader does not take.
    TiffResult OpenPicture(std::span<const std::uint8_t> file, std::string& reason)
    {
        const TiffResult opened = Open(file, reason);
        if (opened != TiffResult::Ok)
            return opened;
        if (m_pages.pages > 1)
            return Refuse(TiffResult::ManyPages, reason, PagesText(m_pages.pages));
        return ReadLayout(m_tif.get(), m_layout, reason);
    }

    TIFF* Tif() const { return m_tif.get(); }
    const Layout& Picture() const { return m_layout; }
    const PageCount& Pages() const { return m_pages; }
    Messages& Said() { return m_messages; }

private:
    // Declared before the handle, which uses both until it is closed.
    Source m_source;
    Messages m_messages;
    Handle m_tif;
    PageCount m_pages;
    Layout m_layout;
};

// EXIF is left out: in TIFF it is a directory of the file, whose entries point at offsets in
// it, not a block of bytes that another file could hold as it is.
void ReadMetadata(TIFF* tif, const Layout& layout, ImageMetadata& metadata)
{
    std::uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) && data != nullptr && count > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        metadata.icc.assign(bytes, bytes + count);
    }
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &data) && data != nullptr && count > 0)
        metadata.xmp.assign(static_cast<const char*>(data), count);

    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && std::isfinite(x) && std::isfinite(y) &&
        x > 0 && y > 0) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const bool known = unit == RESUNIT_NONE || unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER;
        if (known) {
            metadata.resolution.x = x;
            metadata.resolution.y = y;
            metadata.resolution.unit = unit == RESUNIT_NONE   ? ResolutionUnit::None
                                       : unit == RESUNIT_INCH ? ResolutionUnit::Inch
                                                              : ResolutionUnit::Centimetre;
        }
    }
    std::uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT)
        metadata.orientation = orientation;
    char* description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description != nullptr && *description != 0)
        metadata.texts.emplace_back("Description", description);

    switch (layout.compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS: metadata.tiffCompression = layout.compression; break;
    default: break;
    }
}

// Puts rows of decoded samples, as libtiff gives them, into the picture.
class CRowWriter
{
public:
    CRowWriter(const Layout& layout, const SampleView& out) : m_layout(layout), m_out(out) {}

    // `count` pixels of a row that starts at `src` to the picture at (x, y): every sample of a
    // pixel, or only `plane`'s when the planes are separate.
    void Put(const std::uint8_t* src, std::uint32_t x, std::uint32_t y, std::uint32_t count, int plane) const
    {
        std::uint8_t* row = m_out.data + static_cast<std::size_t>(y) * m_out.stride;
        const std::size_t sampleBytes = m_out.SampleBytes();
        const auto channels = static_cast<std::size_t>(m_out.channels);
        if (m_layout.bilevel) {
            // 0 is black unless the file says MinIsWhite.
            for (std::uint32_t i = 0; i < count; ++i) {
                const bool set = ((src[i / 8] >> (7 - i % 8)) & 1) != 0;
                row[x + i] = set != m_layout.invert ? 255 : 0;
            }
            return;
        }
        if (m_layout.palette) {
            PutPalette(src, row, x, count);
            return;
        }
        if (plane < 0) {
            std::memcpy(row + std::size_t{x} * channels * sampleBytes, src, std::size_t{count} * channels * sampleBytes);
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                std::memcpy(row + ((std::size_t{x} + i) * channels + static_cast<std::size_t>(plane)) * sampleBytes, src + i * sampleBytes,
                            sampleBytes);
        }
        if (m_layout.invert && plane <= 0) {
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto px = static_cast<std::int32_t>(x + i);
                m_out.SetSample(px, static_cast<std::int32_t>(y), 0, m_out.MaxSample() - m_out.Sample(px, static_cast<std::int32_t>(y), 0));
            }
        }
    }

private:
    void PutPalette(const std::uint8_t* src, std::uint8_t* row, std::uint32_t x, std::uint32_t count) const
    {
        const int bits = m_layout.bits;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::size_t index = 0;
            if (bits == 16) {
                std::uint16_t wide;
                std::memcpy(&wide, src + 2 * std::size_t{i}, sizeof wide);
                index = wide;
            } else {
                const std::uint32_t bit = i * static_cast<std::uint32_t>(bits);
                index = (src[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
            }
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t value = m_layout.map[c][index];
                if (m_layout.scale == MapScale::Wide) {
                    std::memcpy(row + ((std::size_t{x} + i) * 3 + static_cast<std::size_t>(c)) * 2, &value, sizeof value);
                } else {
                    row[(std::size_t{x} + i) * 3 + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>(m_layout.scale == MapScale::High ? value >> 8 : value);
                }
            }
        }
    }

    const Layout& m_layout;
    SampleView m_out;
};

TiffResult ReadStrips(CReader& reader, const CRowWriter& writer, std::string& reason)
{
    TIFF* tif = reader.Tif();
    const Layout& layout = reader.Picture();
    const std::uint64_t lineBytes = TIFFScanlineSize64(tif);
    if (lineBytes == 0 || lineBytes < layout.RowBytes(layout.width))
        return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("rows of a size that does not match the picture"));
    const auto line = AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(lineBytes));
    if (!line)
        return TiffResult::NoPixelMemory;
    const int planes = layout.Separate() ? layout.samples : 1;
    // Row by row, plane after plane, as the strips lie: no strip-sized buffer however many rows
    // a strip holds.
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            if (TIFFReadScanline(tif, line.get(), y, static_cast<std::uint16_t>(plane)) < 0 || reader.Said().broken > 0)
                return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("a strip does not decode"));
            writer.Put(line.get(), 0, y, layout.width, layout.Separate() ? plane : -1);
        }
    }
    return TiffResult::Ok;
}

// Whole strips straight into the picture, where its rows are the file's rows as they are:
// libtiff then decodes a strip in one call (Deflate through libdeflate, where it has it) rather
// than row by row, and nothing is copied after it.
bool RowsAsStored(TIFF* tif, const Layout& layout, const SampleView& out)
{
    return !layout.tiled && !layout.Separate() && !layout.bilevel && !layout.palette && !layout.invert &&
           out.stride == out.RowBytes() && layout.RowBytes(layout.width) == out.RowBytes() &&
           TIFFScanlineSize64(tif) == static_cast<std::uint64_t>(out.RowBytes());
}

TiffResult ReadWholeStrips(CReader& reader, const SampleView& out, std::string& reason)
{
    TIFF* tif = reader.Tif();
    const Layout& layout = reader.Picture();
    std::uint32_t rowsPerStrip = 0;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
        return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("no rows per strip"));
    rowsPerStrip = std::min(rowsPerStrip, layout.height);
    for (std::uint32_t y = 0; y < layout.height; y += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, layout.height - y);
        const auto bytes = static_cast<tmsize_t>(std::size_t{rows} * out.stride);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), out.data + std::size_t{y} * out.stride, bytes) != bytes ||
            reader.Said().broken > 0)
            return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("a strip does not decode"));
    }
    return TiffResult::Ok;
}

TiffResult ReadTiles(CReader& reader, const CRowWriter& writer, std::string& reason)
{
    TIFF* tif = reader.Tif();
    const Layout& layout = reader.Picture();
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 ||
        tileHeight == 0)
        return Refuse(TiffResult::Damaged, reason, "no tile size");
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    const std::uint64_t rowBytes = TIFFTileRowSize64(tif);
    const std::uint64_t tiles = (std::uint64_t{layout.width} + tileWidth - 1) / tileWidth * ((std::uint64_t{layout.height} + tileHeight - 1) / tileHeight) *
                                static_cast<std::uint64_t>(layout.Separate() ? layout.samples : 1);
    const std::uint64_t work = std::max(kTileWork, layout.PictureBytes() * 16);
    if (tileBytes > std::max(kTileSlack, layout.PictureBytes()) || tileBytes > work / tiles)
        return Refuse(TiffResult::TooLarge, reason, std::string("tiles of ").append(SizeText(tileWidth, tileHeight)).append(" for a picture of ")
                                                        .append(SizeText(layout.width, layout.height)));
    if (rowBytes == 0 || rowBytes < layout.RowBytes(tileWidth) || tileBytes / rowBytes < tileHeight)
        return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("tiles of a size that does not match their rows"));
    const auto tile = AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(tileBytes));
    if (!tile)
        return TiffResult::NoPixelMemory;
    const int planes = layout.Separate() ? layout.samples : 1;
    // 64-bit positions: a step of a tile past the last one cannot wrap around.
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint64_t y = 0; y < layout.height; y += tileHeight) {
            for (std::uint64_t x = 0; x < layout.width; x += tileWidth) {
                const auto left = static_cast<std::uint32_t>(x);
                const auto top = static_cast<std::uint32_t>(y);
                const std::uint32_t index = TIFFComputeTile(tif, left, top, 0, static_cast<std::uint16_t>(plane));
                if (TIFFReadEncodedTile(tif, index, tile.get(), static_cast<tmsize_t>(tileBytes)) < 0 || reader.Said().broken > 0)
                    return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("a tile does not decode"));
                const std::uint32_t rows = std::min(tileHeight, layout.height - top);
                const std::uint32_t columns = std::min(tileWidth, layout.width - left);
                for (std::uint32_t r = 0; r < rows; ++r)
                    writer.Put(tile.get() + r * rowBytes, left, top + r, columns, layout.Separate() ? plane : -1);
            }
        }
    }
    return TiffResult::Ok;
}

TiffResult Decode(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                  std::uint64_t maxPixels)
{
    CReader reader;
    const TiffResult opened = reader.OpenPicture(file, reason);
    if (opened != TiffResult::Ok)
        return opened;
    const Layout& layout = reader.Picture();
    if (maxPixels != 0 && std::uint64_t{layout.width} * layout.height > maxPixels)
        return Refuse(TiffResult::TooLarge, reason, SizeText(layout.width, layout.height));
    TIFF* tif = reader.Tif();
    if (layout.jpegYCbCr && !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return Refuse(TiffResult::Damaged, reason, reader.Said().Reason("libjpeg cannot convert the samples to RGB"));
    ReadMetadata(tif, layout, metadata);

    if (!image.Create(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height), layout.channels, layout.depth))
        return TiffResult::NoPixelMemory;
    // What libtiff said of the directory is no reason for what the pixels do.
    reader.Said().Clear();
    if (RowsAsStored(tif, layout, image.View()))
        return ReadWholeStrips(reader, image.View(), reason);
    const CRowWriter writer(layout, image.View());
    return layout.tiled ? ReadTiles(reader, writer, reason) : ReadStrips(reader, writer, reason);
}

}  // namespace

const char* TiffMessage(TiffResult result)
{
    return MessageOf(kMessages, result);
}

bool HasTiffSignature(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return false;
    // 42 marks classic TIFF, 43 BigTIFF, in the file's own byte order.
    if (bytes[0] == 'I' && bytes[1] == 'I')
        return (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
    if (bytes[0] == 'M' && bytes[1] == 'M')
        return bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
    return false;
}

TiffResult ReadTiffInfo(std::span<const std::uint8_t> file, TiffInfo& info, std::string& reason)
{
    info = TiffInfo();
    reason.clear();
    CReader reader;
    const TiffResult opened = reader.Open(file, reason);
    if (opened != TiffResult::Ok)
        return opened;
    info.pages = reader.Pages().pages;
    Layout layout;
    const TiffResult read = ReadLayout(reader.Tif(), layout, reason);
    info.width = layout.width;
    info.height = layout.height;
    info.channels = layout.channels;
    info.depth = layout.depth;
    if (info.pages > 1)
        return Refuse(TiffResult::ManyPages, reason, PagesText(info.pages));
    if (read != TiffResult::Ok)
        return read;
    if (reader.Pages().leavesBytes)
        return Refuse(TiffResult::Damaged, reason, "the chain of directories goes on past the bytes given");
    return TiffResult::Ok;
}

TiffResult DecodeTiff(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels)
{
    image = CSampleImage();
    metadata = ImageMetadata();
    reason.clear();
    const TiffResult result = Decode(file, image, metadata, reason, maxPixels);
    if (result != TiffResult::Ok) {
        image = CSampleImage();
        metadata = ImageMetadata();
    }
    return result;
}

namespace {

// The writer's compression for an option; 0 when it is not one the writer uses.
std::uint16_t WrittenCompression(int option)
{
    switch (option) {
    case 0:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return COMPRESSION_ADOBE_DEFLATE;  // the tag every reader knows for Deflate
    case COMPRESSION_NONE: return COMPRESSION_NONE;
    case COMPRESSION_LZW: return COMPRESSION_LZW;
    case COMPRESSION_PACKBITS: return COMPRESSION_PACKBITS;
    default: return 0;
    }
}

const std::string* DescriptionOf(const ImageMetadata& metadata)
{
    for (const auto& [keyword, text] : metadata.texts) {
        if (keyword == "Description")
            return &text;
    }
    return nullptr;
}

// The tags of the picture and its metadata; false when libtiff refuses one (its words say why).
bool SetTags(TIFF* tif, const SampleView& view, std::uint16_t compression, std::uint32_t rowsPerStrip, const ImageMetadata& metadata)
{
    const bool alpha = view.HasAlpha();
    bool set = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(view.width)) &&
               TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(view.height)) &&
               TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, view.depth) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, view.channels) &&
               TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, view.ColourChannels() == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
               TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) && TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
               TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (set && alpha) {
        std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        set = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (set && (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE))
        set = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    constexpr std::size_t kTagLimit = std::numeric_limits<std::uint32_t>::max();
    if (set && !metadata.icc.empty() && metadata.icc.size() <= kTagLimit)
        set = TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(metadata.icc.size()), metadata.icc.data());
    if (set && !metadata.xmp.empty() && metadata.xmp.size() <= kTagLimit)
        set = TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(metadata.xmp.size()), metadata.xmp.data());
    const Resolution& resolution = metadata.resolution;
    if (set && resolution.Given() && std::isfinite(resolution.x) && std::isfinite(resolution.y)) {
        // TIFF has no metre: centimetres hold the same numbers a hundredth as large.
        const bool metre = resolution.unit == ResolutionUnit::Metre;
        const double scale = metre ? 0.01 : 1.0;
        const int unit = resolution.unit == ResolutionUnit::None   ? RESUNIT_NONE
                         : resolution.unit == ResolutionUnit::Inch ? RESUNIT_INCH
                                                                   : RESUNIT_CENTIMETER;
        set = TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution.x * scale) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution.y * scale) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
    }
    if (set && metadata.orientation >= ORIENTATION_TOPLEFT && metadata.orientation <= ORIENTATION_LEFTBOT)
        set = TIFFSetField(tif, TIFFTAG_ORIENTATION, metadata.orientation);
    if (const std::string* description = DescriptionOf(metadata); set && description != nullptr && !description->empty())
        set = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description->c_str());
    return set;
}

std::uint64_t MetadataBytes(const ImageMetadata& metadata)
{
    const std::string* description = DescriptionOf(metadata);
    return metadata.icc.size() + metadata.xmp.size() + (description != nullptr ? description->size() : 0);
}

}  // namespace

TiffResult EncodeTiff(const SampleView& view, const TiffOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason)
{
    reason.clear();
    if (!view.Valid())
        return Refuse(TiffResult::CannotEncode, reason, "not a picture of 1 to 4 channels of 8 or 16 bits");
    const std::uint16_t compression = WrittenCompression(options.compression);
    if (compression == 0)
        return Refuse(TiffResult::CannotEncode, reason, "compression " + std::to_string(options.compression) + " is not one the writer uses");

    const std::size_t rowBytes = view.RowBytes();
    const auto height = static_cast<std::uint32_t>(view.height);
    const auto rowsPerStrip = static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, height));
    const std::uint64_t raw = std::uint64_t{rowBytes} * height;
    const bool big = raw + MetadataBytes(metadata) > kClassicLimit;

    // Declared before the handle, which writes into the sink and speaks to the messages until
    // it is closed.
    Sink sink;
    Messages messages;
    const Options openOptions = OpenOptions(messages);
    if (!openOptions)
        return TiffResult::NoEncodeMemory;
    Handle tif(TIFFClientOpenExt("TIFF", big ? "w8" : "w", &sink, ReadSink, WriteSink, SeekSink, CloseNothing, SinkSize, nullptr, nullptr,
                                 openOptions.get()));
    const auto failed = [&](const char* fallback) {
        if (sink.noMemory)
            return TiffResult::NoEncodeMemory;
        return Refuse(TiffResult::CannotEncode, reason, messages.Reason(fallback));
    };
    if (!tif)
        return failed("libtiff cannot start a file");
    if (!SetTags(tif.get(), view, compression, rowsPerStrip, metadata))
        return failed("libtiff refuses a tag");

    // The strip is copied out of the view: libtiff's predictor and byte swapping work in the
    // buffer they are given, and the view's rows may be apart.
    const auto strip = AllocateLargeArray<std::uint8_t>(rowBytes * rowsPerStrip);
    if (!strip)
        return TiffResult::NoEncodeMemory;
    for (std::uint32_t first = 0, index = 0; first < height; first += rowsPerStrip, ++index) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - first);
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(strip.get() + std::size_t{r} * rowBytes, view.data + (std::size_t{first} + r) * view.stride, rowBytes);
        if (TIFFWriteEncodedStrip(tif.get(), index, strip.get(), static_cast<tmsize_t>(std::size_t{rows} * rowBytes)) < 0)
            return failed("libtiff cannot write a strip");
    }
    if (!TIFFWriteDirectory(tif.get()))
        return failed("libtiff cannot write the directory");
    tif.reset();
    if (sink.noMemory)
        return TiffResult::NoEncodeMemory;
    file.reset(sink.data);
    sink.data = nullptr;
    size = sink.size;
    return TiffResult::Ok;
}
