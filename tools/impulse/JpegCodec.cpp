#include "tools/impulse/JpegCodec.h"

#include "platform/core/CString.h"
#include "tools/impulse/Messages.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

// jpeglib.h wants the declarations of size_t and FILE before it.
#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr ResultMessage<JpegResult> kMessages[] = {
    {JpegResult::NotJpeg, "The file is not of a JPEG type!"},
    {JpegResult::Damaged, "The JPEG image is damaged!"},
    {JpegResult::Unsupported, "The JPEG image is of a kind that is not supported!"},
    {JpegResult::TooLarge, kImageTooLarge},
    {JpegResult::NoPixelMemory, kNoImageMemory},
    {JpegResult::NoEncodeMemory, kNoBufferMemory},
    {JpegResult::CannotEncode, "Cannot encode a JPEG image!"},
};

// A progressive file may hold any number of scans, and each one costs a pass over the picture's
// coefficients; real encoders write at most a few dozen.
constexpr int kMostScans = 1000;
// Every kept marker costs the decoder a block of its own besides its bytes: without a bound,
// a file of empty markers would cost some thirty times its size. ICC profiles take up to 255.
constexpr std::size_t kMostKeptMarkers = 4096;
// Room for what the decoder needs besides its coefficients and the kept markers: rows of
// samples as wide as the picture, tables.
constexpr std::uint64_t kDecoderRoom = std::uint64_t{64} << 20;

constexpr std::size_t kMarkerData = 65533;  // the most data a marker segment holds
constexpr std::size_t kIccChunkData = 65519;  // an APP2 chunk's data after "ICC_PROFILE\0", number and count
constexpr std::size_t kMostIccBytes = 255 * kIccChunkData;
constexpr std::string_view kExifPrefix{"Exif\0\0", 6};
constexpr std::string_view kXmpPrefix{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr const char* kCommentKeyword = "Comment";

// Our own faults, beside the library's message codes.
constexpr int kTooManyScans = -1;
constexpr int kDecoderStuck = -2;

// Where a call into the library jumps back to, with what stopped it. The library's error
// manager comes first: libjpeg hands back a pointer to it, which is a pointer to the whole.
struct Trap
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int code;  // the library's message code, or one of ours
    int number;  // the message's first number
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void Escape(j_common_ptr common, int code)
{
    auto* trap = reinterpret_cast<Trap*>(common->err);
    trap->code = code;
    // As bytes: the parameters are a union of numbers and a string, whichever the message has.
    std::memcpy(&trap->number, &common->err->msg_parm, sizeof trap->number);
    if (code >= 0)
        (*common->err->format_message)(common, trap->text);
    std::longjmp(trap->jump, 1);
}

void OnError(j_common_ptr common)
{
    Escape(common, common->err->msg_code);
}

// Warnings are of corrupt data, and the library goes on with a picture it has partly made up:
// the first one stops the call. An unknown JFIF version is no damage.
void OnMessage(j_common_ptr common, int level)
{
    if (level < 0 && common->err->msg_code != JWRN_JFIF_MAJOR)
        Escape(common, common->err->msg_code);
}

// Called before each step of input, so every new scan is seen before its data is read.
void OnProgress(j_common_ptr common)
{
    if (common->is_decompressor && reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMostScans) {
        auto* trap = reinterpret_cast<Trap*>(common->err);
        std::snprintf(trap->text, sizeof trap->text, "too many scans: more than %d", kMostScans);
        Escape(common, kTooManyScans);
    }
}

// The error manager to give the library's object before it is created.
jpeg_error_mgr* SetTrap(Trap& trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    trap.code = 0;
    trap.text[0] = '\0';
    return &trap.manager;
}

JpegResult Refusal(const Trap& trap, JpegResult memory, std::string& reason)
{
    reason = trap.text;
    switch (trap.code) {
    case JERR_OUT_OF_MEMORY:
        return memory;
    case JERR_NO_BACKING_STORE:
        // The library's words say only that it cannot spill to a file.
        reason = "the picture needs more memory than the decoder may use";
        return JpegResult::TooLarge;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return JpegResult::TooLarge;
    case JERR_BAD_PRECISION:
        // 12 bits is a precision JPEG has; any other number in a frame header is damage.
        return trap.number == 12 ? JpegResult::Unsupported : JpegResult::Damaged;
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
        return JpegResult::Unsupported;
    default:
        return JpegResult::Damaged;
    }
}

// ---- Decoding

// The library's state for one decode. Every part is trivially destructible: the functions that
// set a jump point below hold nothing else, so a jump out of the library skips no destructor.
struct DecodeState
{
    jpeg_decompress_struct cinfo;
    Trap trap;
    jpeg_progress_mgr progress;
    JOCTET* icc;  // from jpeg_read_icc_profile, malloc'd
    unsigned int iccLength;
};

// Owns a DecodeState: destroys the library's object, whatever state a jump left it in.
class CDecoder
{
public:
    CDecoder() = default;
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;
    ~CDecoder()
    {
        // Safe on an object never created or half created: the library checks its memory manager.
        jpeg_destroy_decompress(&m_state.cinfo);
        std::free(m_state.icc);
    }

    DecodeState& State() { return m_state; }

private:
    DecodeState m_state{};
};

const int kKeptMarkers[] = {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_COM};

// The markers up to the first scan. With `keep`, the APP1, APP2 and COM markers among them are
// kept whole; those after it are passed over (metadata belongs before the picture).
bool ReadHeader(DecodeState& state, const std::span<const std::uint8_t>& file, bool keep)
{
    state.cinfo.err = SetTrap(state.trap);
    if (setjmp(state.trap.jump) != 0)
        return false;
    jpeg_create_decompress(&state.cinfo);
    state.progress.progress_monitor = OnProgress;
    state.cinfo.progress = &state.progress;
    jpeg_mem_src(&state.cinfo, file.data(), static_cast<unsigned long>(file.size()));
    if (keep) {
        for (const int marker : kKeptMarkers)
            jpeg_save_markers(&state.cinfo, marker, 0xFFFF);
    }
    jpeg_read_header(&state.cinfo, TRUE);
    if (keep) {
        for (const int marker : kKeptMarkers)
            jpeg_save_markers(&state.cinfo, marker, 0);
    }
    return true;
}

// The profile of the APP2 chunks, if any; a chunk missing, doubled or empty is a warning, so a
// refusal, and no memory for the profile an error.
bool ReadIcc(DecodeState& state)
{
    if (setjmp(state.trap.jump) != 0)
        return false;
    jpeg_read_icc_profile(&state.cinfo, &state.icc, &state.iccLength);
    return true;
}

// Decodes every row into the view, and reads on to the end of the image.
bool ReadPicture(DecodeState& state, const SampleView& view)
{
    constexpr JDIMENSION kRowsAtOnce = 16;
    if (setjmp(state.trap.jump) != 0)
        return false;
    jpeg_decompress_struct& cinfo = state.cinfo;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != static_cast<JDIMENSION>(view.width) || cinfo.output_height != static_cast<JDIMENSION>(view.height) ||
        cinfo.output_components != view.channels) {
        std::snprintf(state.trap.text, sizeof state.trap.text, "the decoder gives %u x %u pixels of %d components", cinfo.output_width,
                      cinfo.output_height, cinfo.output_components);
        state.trap.code = kDecoderStuck;
        return false;
    }
    JSAMPROW rows[kRowsAtOnce];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsAtOnce, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = view.data + static_cast<std::size_t>(first + i) * view.stride;
        // A source in memory never suspends: no rows means the library is stuck.
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            std::snprintf(state.trap.text, sizeof state.trap.text, "the decoder stopped at row %u", first);
            state.trap.code = kDecoderStuck;
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

struct MarkerTally
{
    std::size_t count = 0;
    std::uint64_t bytes = 0;
};

// The APP1, APP2 and COM markers ahead of the first scan, which the decoder keeps. The walk
// goes as libjpeg reads, and stops where the structure does not hold: there libjpeg refuses
// the file or warns of it.
MarkerTally TallyKeptMarkers(std::span<const std::uint8_t> file)
{
    MarkerTally tally;
    std::size_t at = 2;
    while (file.size() - at >= 2 && file[at] == 0xFF) {
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0xDA || marker == 0xD9)  // SOS, EOI
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))  // TEM, RSTn: no length
            continue;
        if (file.size() - at < 2)
            break;
        // libjpeg reads on after a length below 2, as if it were 2, or refuses the marker.
        const std::size_t length = std::max(std::size_t{file[at]} << 8 | file[at + 1], std::size_t{2});
        if (marker == JPEG_APP0 + 1 || marker == JPEG_APP0 + 2 || marker == JPEG_COM) {
            ++tally.count;
            tally.bytes += length;
        }
        if (file.size() - at < length)
            break;
        at += length;
    }
    return tally;
}

// What a picture of the header's size needs at most: every component's coefficients, 128 bytes
// a block of 8 x 8 (a progressive or multi-scan file holds them all), and room for the rest.
long DecoderMemory(const jpeg_decompress_struct& cinfo, const MarkerTally& kept)
{
    std::uint64_t bytes = kDecoderRoom + kept.bytes + kept.count * std::uint64_t{256};
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const auto padded = [](std::uint64_t blocks, int factor) {
            const auto f = static_cast<std::uint64_t>(std::max(factor, 1));
            return (blocks + f - 1) / f * f;
        };
        bytes += padded(component.width_in_blocks, component.h_samp_factor) * padded(component.height_in_blocks, component.v_samp_factor) *
                 sizeof(JBLOCK);
    }
    return static_cast<long>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(std::numeric_limits<long>::max())));
}

// The channels the tool reads a file's colour space into, or 0 with the reason it cannot.
int ChannelsFor(const jpeg_decompress_struct& cinfo, std::string& reason)
{
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_YCbCr:
    case JCS_RGB: return 3;
    case JCS_CMYK:
    case JCS_YCCK: reason = "CMYK JPEG images are not supported"; return 0;
    default:
        reason = "JPEG images of ";
        reason.append(std::to_string(cinfo.num_components)).append(" components in an unknown colour space are not supported");
        return 0;
    }
}

bool StartsWith(const jpeg_marker_struct& marker, std::string_view prefix)
{
    return marker.data_length >= prefix.size() && std::memcmp(marker.data, prefix.data(), prefix.size()) == 0;
}

// A comment as UTF-8: as it stands where it is valid UTF-8, else as Latin-1, the older custom;
// the terminating NULs some writers add dropped.
std::string CommentText(const jpeg_marker_struct& marker)
{
    std::string_view bytes(reinterpret_cast<const char*>(marker.data), marker.data_length);
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    bool utf8 = true;
    for (std::string_view rest = bytes; !rest.empty() && utf8;) {
        const int length = Utf8SequenceLength(rest);
        utf8 = length > 0;
        rest.remove_prefix(static_cast<std::size_t>(std::max(length, 1)));
    }
    if (utf8)
        return std::string(bytes);
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// The kept markers and the JFIF density into the fields other formats share.
void ReadMetadata(const DecodeState& state, ImageMetadata& metadata)
{
    const jpeg_decompress_struct& cinfo = state.cinfo;
    if (state.icc != nullptr)
        metadata.icc.assign(state.icc, state.icc + state.iccLength);
    for (const jpeg_marker_struct* marker = cinfo.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && metadata.exif.empty() && StartsWith(*marker, kExifPrefix))
            metadata.exif.assign(marker->data + kExifPrefix.size(), marker->data + marker->data_length);
        else if (marker->marker == JPEG_APP0 + 1 && metadata.xmp.empty() && StartsWith(*marker, kXmpPrefix))
            metadata.xmp.assign(reinterpret_cast<const char*>(marker->data) + kXmpPrefix.size(), marker->data_length - kXmpPrefix.size());
        else if (marker->marker == JPEG_COM)
            metadata.texts.emplace_back(kCommentKeyword, CommentText(*marker));
    }
    // libjpeg reports 1:1 without a unit when the file has no JFIF header, as the format assumes.
    const bool aspectOnly = cinfo.density_unit == 0 && cinfo.X_density == 1 && cinfo.Y_density == 1;
    if (cinfo.saw_JFIF_marker && cinfo.density_unit <= 2 && cinfo.X_density != 0 && cinfo.Y_density != 0 && !aspectOnly) {
        static constexpr ResolutionUnit kUnits[] = {ResolutionUnit::None, ResolutionUnit::Inch, ResolutionUnit::Centimetre};
        metadata.resolution = {double(cinfo.X_density), double(cinfo.Y_density), kUnits[cinfo.density_unit]};
    }
}

}  // namespace

const char* JpegMessage(JpegResult result)
{
    return MessageOf(kMessages, result);
}

bool HasJpegSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

JpegResult ReadJpegInfo(std::span<const std::uint8_t> file, JpegInfo& info, std::string& reason)
{
    if (!HasJpegSignature(file))
        return JpegResult::NotJpeg;
    CDecoder decoder;
    DecodeState& state = decoder.State();
    if (!ReadHeader(state, file, false))
        return Refusal(state.trap, JpegResult::NoPixelMemory, reason);
    const int channels = ChannelsFor(state.cinfo, reason);
    if (channels == 0)
        return JpegResult::Unsupported;
    info = {state.cinfo.image_width, state.cinfo.image_height, channels};
    return JpegResult::Ok;
}

JpegResult DecodeJpeg(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels)
{
    image = CSampleImage();
    if (!HasJpegSignature(file))
        return JpegResult::NotJpeg;
    const MarkerTally kept = TallyKeptMarkers(file);
    if (kept.count > kMostKeptMarkers) {
        reason = "more than ";
        reason.append(std::to_string(kMostKeptMarkers)).append(" APP1, APP2 and COM markers");
        return JpegResult::Damaged;
    }
    CDecoder decoder;
    DecodeState& state = decoder.State();
    if (!ReadHeader(state, file, true))
        return Refusal(state.trap, JpegResult::NoPixelMemory, reason);
    jpeg_decompress_struct& cinfo = state.cinfo;
    const int channels = ChannelsFor(cinfo, reason);
    if (channels == 0)
        return JpegResult::Unsupported;
    if (maxPixels != 0 && std::uint64_t{cinfo.image_width} * cinfo.image_height > maxPixels) {
        reason = std::to_string(cinfo.image_width);
        reason.append(" x ").append(std::to_string(cinfo.image_height));
        return JpegResult::TooLarge;
    }
    if (!ReadIcc(state))
        return Refusal(state.trap, JpegResult::NoPixelMemory, reason);
    ImageMetadata read;
    try {
        ReadMetadata(state, read);
    } catch (const std::bad_alloc&) {
        return JpegResult::NoPixelMemory;
    }

    cinfo.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.mem->max_memory_to_use = DecoderMemory(cinfo, kept);
    if (!image.Create(static_cast<std::int32_t>(cinfo.image_width), static_cast<std::int32_t>(cinfo.image_height), channels, 8))
        return JpegResult::NoPixelMemory;
    if (!ReadPicture(state, image.View())) {
        image = CSampleImage();
        return Refusal(state.trap, JpegResult::NoPixelMemory, reason);
    }
    metadata = std::move(read);
    return JpegResult::Ok;
}

// ---- Encoding

namespace {

// Where the encoder writes: a block from malloc that grows as needed and stays ours whatever
// stops the encoder. jpeg_mem_dest would do, but after an error its block is out of reach: the
// pointer it gave back may be freed already, and the one it grew into is lost.
struct Destination
{
    jpeg_destination_mgr manager;  // first: the library hands back a pointer to it
    std::uint8_t* data;
    std::size_t capacity;
    std::size_t size;  // once the encoder is done
};

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

void StartDestination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->data = static_cast<std::uint8_t*>(std::malloc(kFirstCapacity));
    if (destination->data == nullptr)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    destination->capacity = kFirstCapacity;
    destination->manager.next_output_byte = destination->data;
    destination->manager.free_in_buffer = destination->capacity;
}

// Called with the block full.
boolean GrowDestination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = destination->capacity;
    if (used > std::numeric_limits<std::size_t>::max() / 2)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    auto* grown = static_cast<std::uint8_t*>(std::realloc(destination->data, used * 2));
    if (grown == nullptr)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    destination->data = grown;
    destination->capacity = used * 2;
    destination->manager.next_output_byte = grown + used;
    destination->manager.free_in_buffer = used;
    return TRUE;
}

void EndDestination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
    destination->size = destination->capacity - destination->manager.free_in_buffer;
}

struct EncodeState
{
    jpeg_compress_struct cinfo;
    Trap trap;
    Destination destination;
};

class CEncoder
{
public:
    CEncoder() = default;
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;
    ~CEncoder()
    {
        jpeg_destroy_compress(&m_state.cinfo);
        std::free(m_state.destination.data);
    }

    EncodeState& State() { return m_state; }
    // The file, once the encoder is done; ours no longer.
    std::uint8_t* Release()
    {
        return std::exchange(m_state.destination.data, nullptr);
    }

private:
    EncodeState m_state{};
};

// JFIF density: an absolute resolution in dots per inch or centimetre, else the aspect ratio.
struct Density
{
    std::uint8_t unit = 0;
    std::uint16_t x = 1;
    std::uint16_t y = 1;
};

Density DensityFor(const Resolution& resolution)
{
    if (!resolution.Given())
        return {};
    const auto value = [](double number) {
        return static_cast<std::uint16_t>(std::clamp(std::round(number), 1.0, 65535.0));
    };
    switch (resolution.unit) {
    case ResolutionUnit::None: return {0, value(resolution.x), value(resolution.y)};
    case ResolutionUnit::Centimetre: return {2, value(resolution.x), value(resolution.y)};
    case ResolutionUnit::Inch:
    case ResolutionUnit::Metre: break;
    }
    return {1, value(resolution.In(ResolutionUnit::Inch, resolution.x)), value(resolution.In(ResolutionUnit::Inch, resolution.y))};
}

void WriteMarker(j_compress_ptr cinfo, int marker, std::string_view prefix, const std::uint8_t* data, std::size_t length)
{
    jpeg_write_m_header(cinfo, marker, static_cast<unsigned int>(prefix.size() + length));
    for (const char c : prefix)
        jpeg_write_m_byte(cinfo, static_cast<unsigned char>(c));
    for (std::size_t i = 0; i < length; ++i)
        jpeg_write_m_byte(cinfo, data[i]);
}

// The markers after the JFIF header, each only where it fits.
void WriteMetadata(j_compress_ptr cinfo, const ImageMetadata& metadata)
{
    if (!metadata.exif.empty() && metadata.exif.size() <= kMarkerData - kExifPrefix.size())
        WriteMarker(cinfo, JPEG_APP0 + 1, kExifPrefix, metadata.exif.data(), metadata.exif.size());
    if (!metadata.icc.empty() && metadata.icc.size() <= kMostIccBytes)
        jpeg_write_icc_profile(cinfo, metadata.icc.data(), static_cast<unsigned int>(metadata.icc.size()));
    if (!metadata.xmp.empty() && metadata.xmp.size() <= kMarkerData - kXmpPrefix.size())
        WriteMarker(cinfo, JPEG_APP0 + 1, kXmpPrefix, reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()), metadata.xmp.size());
    for (const auto& [keyword, text] : metadata.texts) {
        if (keyword == kCommentKeyword && text.size() <= kMarkerData)
            WriteMarker(cinfo, JPEG_COM, {}, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

bool Encode(EncodeState& state, const SampleView& view, const JpegOptions& options, const ImageMetadata& metadata)
{
    constexpr JDIMENSION kRowsAtOnce = 16;
    state.cinfo.err = SetTrap(state.trap);
    if (setjmp(state.trap.jump) != 0)
        return false;
    jpeg_compress_struct& cinfo = state.cinfo;
    jpeg_create_compress(&cinfo);
    state.destination.manager.init_destination = StartDestination;
    state.destination.manager.empty_output_buffer = GrowDestination;
    state.destination.manager.term_destination = EndDestination;
    cinfo.dest = &state.destination.manager;

    cinfo.image_width = static_cast<JDIMENSION>(view.width);
    cinfo.image_height = static_cast<JDIMENSION>(view.height);
    cinfo.input_components = view.channels;
    cinfo.in_color_space = view.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    cinfo.optimize_coding = TRUE;
    // 4:4:4: the tool's pictures hold impulse noise of single pixels, which subsampled chroma would smear.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    const Density density = DensityFor(metadata.resolution);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = density.unit;
    cinfo.X_density = density.x;
    cinfo.Y_density = density.y;

    jpeg_start_compress(&cinfo, TRUE);
    WriteMetadata(&cinfo, metadata);
    JSAMPROW rows[kRowsAtOnce];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min(kRowsAtOnce, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = view.data + static_cast<std::size_t>(first + i) * view.stride;
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

JpegResult EncodeJpeg(const SampleView& view, const JpegOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason)
{
    if (!view.Valid() || (view.channels != 1 && view.channels != 3) || view.depth != 8) {
        reason = "JPEG holds grey or colour of 8 bits, not ";
        reason.append(std::to_string(view.channels)).append(" channels of ").append(std::to_string(view.depth)).append(" bits");
        if (!view.Valid())
            reason = "no picture to encode";
        return JpegResult::CannotEncode;
    }
    if (view.width > JPEG_MAX_DIMENSION || view.height > JPEG_MAX_DIMENSION) {
        reason = "JPEG holds at most ";
        reason.append(std::to_string(JPEG_MAX_DIMENSION)).append(" pixels a side");
        return JpegResult::CannotEncode;
    }
    if (options.quality < 1 || options.quality > 100) {
        reason = "quality ";
        reason.append(std::to_string(options.quality)).append(" is outside 1 to 100");
        return JpegResult::CannotEncode;
    }
    CEncoder encoder;
    EncodeState& state = encoder.State();
    if (!Encode(state, view, options, metadata))
        return Refusal(state.trap, JpegResult::NoEncodeMemory, reason) == JpegResult::NoEncodeMemory ? JpegResult::NoEncodeMemory
                                                                                                   : JpegResult::CannotEncode;
    size = state.destination.size;
    file.reset(encoder.Release());
    return JpegResult::Ok;
}
