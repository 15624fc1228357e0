/*
 * Reads and writes WebP on memory through libwebp. Decoding runs DecodeWebp into DecodeInto: the
 * signature and features are read, an animation or an oversize picture is refused from the header,
 * and the container is walked with the demuxer. Then its ICC, EXIF and XMP chunks are copied, and
 * only then is the picture allocated and decoded straight into it. Encoding runs EncodeWebp:
 * CheckView and Configure vet the view and options, the picture is imported and encoded into a
 * memory writer, and the bytes go out as they are or through the muxer with the metadata chunks,
 * copied in both cases to a malloc block. The small wrapper classes free each library object with
 * its own call on every return path.
 */
#include "tools/impulse/WebpCodec.h"

#include "tools/impulse/Messages.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// One entry for each refusal; Ok has none.
constexpr ResultMessage<WebpResult> kMessages[] = {
    {WebpResult::NotWebp, "The file is not of a WebP type!"},
    {WebpResult::Damaged, "The WebP image is damaged!"},
    {WebpResult::Unsupported, "The WebP image is of an unsupported kind!"},
    {WebpResult::TooLarge, kImageTooLarge},
    {WebpResult::NoPixelMemory, kNoImageMemory},
    {WebpResult::NoEncodeMemory, kNoBufferMemory},
    {WebpResult::CannotEncode, "Cannot encode a WebP image!"},
};

// Lossless effort, as libwebp's presets (0 to 9) count it. On photographs level 2 (method 2)
// comes within 1.5 to 2.6 per cent of the size of cwebp's default, level 6 (method 4), in a
// fifth to two thirds of its time; level 0 is faster again but 8 to 16 per cent larger.
constexpr int kLosslessLevel = 2;

// RIFF sizes are 32 bits: the whole file stays below 4 GiB.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFF0u;

struct DemuxDeleter
{
    // Lets unique_ptr free a demuxer with the library's own call, so each early return in
    // CheckContainer and DecodeInto releases it.
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using Demux = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

struct MuxDeleter
{
    // The same for the muxer built in AddMetadata, released on every return from there.
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using Mux = std::unique_ptr<WebPMux, MuxDeleter>;

// The library's own allocations, freed its own way.
class CPicture
{
public:
    CPicture() = default;
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    // Runs on every path out of EncodeWebp, whether or not Init or the import succeeded.
    ~CPicture() { WebPPictureFree(&m_picture); }
    WebPPicture* operator->() { return &m_picture; }
    WebPPicture* Get() { return &m_picture; }
    // WebPPictureInit returns 0 when the library's ABI does not match the headers; EncodeWebp
    // reports that as the wrong library version.
    bool Init() { return WebPPictureInit(&m_picture) != 0; }

private:
    // Starts zeroed, so the destructor finds no buffers when Init was never reached or refused.
    WebPPicture m_picture{};
};

class CMemoryWriter
{
public:
    // The block starts empty and grows as WebPEncode appends through WebPMemoryWrite; the
    // destructor's Clear frees whatever was gathered.
    CMemoryWriter() { WebPMemoryWriterInit(&m_writer); }
    CMemoryWriter(const CMemoryWriter&) = delete;
    CMemoryWriter& operator=(const CMemoryWriter&) = delete;
    ~CMemoryWriter() { WebPMemoryWriterClear(&m_writer); }
    WebPMemoryWriter* Get() { return &m_writer; }

private:
    WebPMemoryWriter m_writer{};
};

class CAssembled
{
public:
    // Holds the muxer's assembled file until CopyOut has copied it; WebPDataClear then frees it on
    // return.
    CAssembled() { WebPDataInit(&m_data); }
    CAssembled(const CAssembled&) = delete;
    CAssembled& operator=(const CAssembled&) = delete;
    ~CAssembled() { WebPDataClear(&m_data); }
    WebPData* Get() { return &m_data; }

private:
    WebPData m_data{};
};

// Turns a decoder status into the reason text, naming the library's constant; a value outside the
// switch, such as 9, becomes "VP8StatusCode 9".
std::string StatusReason(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: return {};
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory (VP8_STATUS_OUT_OF_MEMORY)";
    case VP8_STATUS_INVALID_PARAM: return "an invalid parameter (VP8_STATUS_INVALID_PARAM)";
    case VP8_STATUS_BITSTREAM_ERROR: return "the bitstream is broken (VP8_STATUS_BITSTREAM_ERROR)";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature the decoder does not know (VP8_STATUS_UNSUPPORTED_FEATURE)";
    case VP8_STATUS_SUSPENDED: return "the decoder stopped (VP8_STATUS_SUSPENDED)";
    case VP8_STATUS_USER_ABORT: return "the decoder was stopped (VP8_STATUS_USER_ABORT)";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends too early (VP8_STATUS_NOT_ENOUGH_DATA)";
    }
    return "VP8StatusCode " + std::to_string(static_cast<int>(status));
}

// Out of memory becomes NoPixelMemory whatever the caller proposed, for instance Damaged after
// WebPDecode; every other status keeps `result`.
WebpResult Refuse(WebpResult result, VP8StatusCode status, std::string& reason)
{
    reason = StatusReason(status);
    return status == VP8_STATUS_OUT_OF_MEMORY ? WebpResult::NoPixelMemory : result;
}

// VP8_ENC_OK here means a call failed yet left its code unset; VP8_ENC_ERROR_LAST, the enum's end
// marker, falls through to the numeric text.
std::string EncodingErrorReason(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_OK: return "the encoder failed without saying why (VP8_ENC_OK)";
    case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory (VP8_ENC_ERROR_OUT_OF_MEMORY)";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory for the file (VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)";
    case VP8_ENC_ERROR_NULL_PARAMETER: return "a parameter is missing (VP8_ENC_ERROR_NULL_PARAMETER)";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "the settings are invalid (VP8_ENC_ERROR_INVALID_CONFIGURATION)";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the size is invalid (VP8_ENC_ERROR_BAD_DIMENSION)";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "the modes pass 512 KiB; try a lower quality (VP8_ENC_ERROR_PARTITION0_OVERFLOW)";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "a partition passes 16 MiB; try a lower quality (VP8_ENC_ERROR_PARTITION_OVERFLOW)";
    case VP8_ENC_ERROR_BAD_WRITE: return "the output could not be written (VP8_ENC_ERROR_BAD_WRITE)";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would pass 4 GiB (VP8_ENC_ERROR_FILE_TOO_BIG)";
    case VP8_ENC_ERROR_USER_ABORT: return "the encoder was stopped (VP8_ENC_ERROR_USER_ABORT)";
    case VP8_ENC_ERROR_LAST: break;
    }
    return "WebPEncodingError " + std::to_string(static_cast<int>(error));
}

// Both memory errors map to NoEncodeMemory; every other code, an invalid configuration included,
// is CannotEncode.
WebpResult RefuseEncoding(WebPEncodingError error, std::string& reason)
{
    reason = EncodingErrorReason(error);
    if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        return WebpResult::NoEncodeMemory;
    return WebpResult::CannotEncode;
}

// Names the mux error inside the reason; a value beyond the switch gets a generic phrase.
const char* MuxErrorName(WebPMuxError error)
{
    switch (error) {
    case WEBP_MUX_OK: return "WEBP_MUX_OK";
    case WEBP_MUX_NOT_FOUND: return "WEBP_MUX_NOT_FOUND";
    case WEBP_MUX_INVALID_ARGUMENT: return "WEBP_MUX_INVALID_ARGUMENT";
    case WEBP_MUX_BAD_DATA: return "WEBP_MUX_BAD_DATA";
    case WEBP_MUX_MEMORY_ERROR: return "WEBP_MUX_MEMORY_ERROR";
    case WEBP_MUX_NOT_ENOUGH_DATA: return "WEBP_MUX_NOT_ENOUGH_DATA";
    }
    return "an unknown mux error";
}

// Only a memory error becomes NoEncodeMemory; AddMetadata also calls this with
// WEBP_MUX_MEMORY_ERROR when WebPMuxNew gives null.
WebpResult RefuseMux(WebPMuxError error, std::string& reason)
{
    reason = std::string("the metadata could not be added (").append(MuxErrorName(error)).append(")");
    return error == WEBP_MUX_MEMORY_ERROR ? WebpResult::NoEncodeMemory : WebpResult::CannotEncode;
}

// Shared by ReadWebpInfo and DecodeInto. The signature is checked first, so a file of another kind
// is NotWebp rather than whatever status WebPGetFeatures would give.
WebpResult ReadFeatures(std::span<const std::uint8_t> file, WebPBitstreamFeatures& features, std::string& reason)
{
    if (!HasWebpSignature(file)) {
        reason = "no RIFF/WEBP signature";
        return WebpResult::NotWebp;
    }
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK)
        return Refuse(WebpResult::Damaged, status, reason);
    return WebpResult::Ok;
}

// A chunk's payload, when the container has one of that name.
std::span<const std::uint8_t> ChunkOf(const WebPDemuxer* demux, const char (&fourcc)[5])
{
    // The chunk number counts from 1, so this takes the first chunk of that name and ignores any
    // later duplicate.
    WebPChunkIterator chunk{};
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
        return {};
    // The payload lies in the file's bytes, which the demuxer reads in place, so the span outlives
    // the iterator's release but not the file; ReadMetadata copies it at once.
    const std::span<const std::uint8_t> payload(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return payload;
}

// Gathered apart from the caller's ImageMetadata, so DecodeWebp moves it in only after the whole
// decode succeeds.
struct WebpMetadata
{
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> exif;
    std::string xmp;
};

// False when the memory for the copies cannot be had.
bool ReadMetadata(const WebPDemuxer* demux, WebpMetadata& metadata)
{
    constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    // Each assign may throw bad_alloc; a missing chunk gives an empty span, which just leaves that
    // field empty.
    try {
        const auto icc = ChunkOf(demux, "ICCP");
        metadata.icc.assign(icc.begin(), icc.end());
        auto exif = ChunkOf(demux, "EXIF");
        // Some writers keep the JPEG APP1 marker's own header before the TIFF header.
        if (exif.size() >= sizeof kExifHeader && std::memcmp(exif.data(), kExifHeader, sizeof kExifHeader) == 0)
            exif = exif.subspan(sizeof kExifHeader);
        // Only an exact six-byte match is stripped; a chunk shorter than the header is kept as it
        // is.
        metadata.exif.assign(exif.begin(), exif.end());
        const auto xmp = ChunkOf(demux, "XMP ");
        metadata.xmp.assign(xmp.begin(), xmp.end());
    } catch (const std::bad_alloc&) {
        // DecodeInto reports this as NoPixelMemory, before any pixel buffer exists.
        return false;
    }
    return true;
}

// The container walked whole before any pixel memory is taken: a VP8X header alone can claim
// a canvas of billions of pixels, and only the image chunk's own header shows the picture is
// there and of that size.
WebpResult CheckContainer(std::span<const std::uint8_t> file, const WebPBitstreamFeatures& features, Demux& demux, std::string& reason)
{
    const WebPData data{file.data(), file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // The partial form is used so that a truncated file still yields a demuxer and a state to
    // test, not just null.
    demux.reset(WebPDemuxPartial(&data, &state));
    if (!demux) {
        reason = "the container's chunks are broken";
        return WebpResult::Damaged;
    }
    // Any state short of DONE, where the chunks stop before their sizes say, is reported as the
    // file ending too early.
    if (state != WEBP_DEMUX_DONE)
        return Refuse(WebpResult::Damaged, VP8_STATUS_NOT_ENOUGH_DATA, reason);
    WebPIterator frame{};
    // Frames count from 1; animations were refused earlier, so frame 1 is the picture.
    const bool found = WebPDemuxGetFrame(demux.get(), 1, &frame) != 0;
    // A VP8X header claiming a 100000 x 100000 canvas over a 16 x 16 image chunk fails here,
    // before Create would ask for the large buffer.
    const bool whole = found && frame.complete != 0 && frame.width == features.width && frame.height == features.height;
    // Released on both paths, the found and the not found alike.
    WebPDemuxReleaseIterator(&frame);
    if (!whole) {
        reason = "the container holds no whole picture of its canvas's size";
        return WebpResult::Damaged;
    }
    return WebpResult::Ok;
}

WebpResult DecodeInto(std::span<const std::uint8_t> file, CSampleImage& image, WebpMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels)
{
    WebPBitstreamFeatures features{};
    const WebpResult read = ReadFeatures(file, features, reason);
    if (read != WebpResult::Ok)
        return read;
    if (features.has_animation) {
        reason = "an animation; only single pictures are read";
        return WebpResult::Unsupported;
    }
    // These are the canvas's dimensions when the file has a VP8X header, which the frame check
    // above ties to the image chunk.
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    // The product is taken in 64 bits: 16384 x 16384 is 268435456 pixels, refused when maxPixels
    // is 200000000.
    if (maxPixels != 0 && std::uint64_t{width} * height > maxPixels) {
        reason = std::to_string(width).append(" x ").append(std::to_string(height));
        return WebpResult::TooLarge;
    }
    Demux demux;
    const WebpResult checked = CheckContainer(file, features, demux, reason);
    if (checked != WebpResult::Ok)
        return checked;
    // Metadata is read while the demuxer lives, since ChunkOf's spans are only read through it.
    if (!ReadMetadata(demux.get(), metadata)) {
        reason = "no memory for the metadata";
        return WebpResult::NoPixelMemory;
    }

    // Fails only when the library's ABI does not match the headers this was built with.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        reason = "the library is not the version the tool was built for";
        return WebpResult::Damaged;
    }
    const bool alpha = features.has_alpha != 0;
    // Channels follow has_alpha, 4 or 3, always 8 bits, matching the colourspace chosen below.
    if (!image.Create(features.width, features.height, alpha ? 4 : 3, 8)) {
        reason = "no memory for ";
        reason.append(std::to_string(width)).append(" x ").append(std::to_string(height)).append(" pixels");
        return WebpResult::NoPixelMemory;
    }
    const SampleView& view = image.View();
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes rows into the image's own buffer at its stride instead of allocating one.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = view.data;
    config.output.u.RGBA.stride = static_cast<int>(view.stride);
    // The size libwebp may fill: a stride of 3008 and 500 rows give 1504000 bytes.
    config.output.u.RGBA.size = view.stride * static_cast<std::size_t>(view.height);
    // The whole file is handed over again; the demuxer above only checked the container and read
    // its chunks.
    const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    // Nothing of the library's own is held with external memory, but the call is its contract.
    WebPFreeDecBuffer(&config.output);
    // On failure the image may hold part of a picture; DecodeWebp clears it.
    if (status != VP8_STATUS_OK)
        return Refuse(WebpResult::Damaged, status, reason);
    return WebpResult::Ok;
}

}  // namespace

const char* WebpMessage(WebpResult result)
{
    return MessageOf(kMessages, result);
}

bool HasWebpSignature(std::span<const std::uint8_t> bytes)
{
    // Bytes 4 to 7, the RIFF size, are not checked; fewer than 12 bytes is never a signature.
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

WebpResult ReadWebpInfo(std::span<const std::uint8_t> file, WebpInfo& info, std::string& reason)
{
    // Cleared first, so a refusal leaves zeros. Only headers are read, so an animation is reported
    // here rather than refused.
    info = {};
    reason.clear();
    WebPBitstreamFeatures features{};
    const WebpResult read = ReadFeatures(file, features, reason);
    if (read != WebpResult::Ok)
        return read;
    info.width = static_cast<std::uint32_t>(features.width);
    info.height = static_cast<std::uint32_t>(features.height);
    info.hasAlpha = features.has_alpha != 0;
    info.animated = features.has_animation != 0;
    // In WebPBitstreamFeatures, format 2 is lossless (VP8L), 1 lossy, 0 mixed or undefined.
    info.lossless = features.format == 2;
    return WebpResult::Ok;
}

WebpResult DecodeWebp(std::span<const std::uint8_t> file, CSampleImage& image, ImageMetadata& metadata, std::string& reason,
                      std::uint64_t maxPixels)
{
    // Emptied before decoding, so an earlier picture is never mistaken for this one's result.
    image = CSampleImage();
    reason.clear();
    WebpMetadata read;
    const WebpResult result = DecodeInto(file, image, read, reason, maxPixels);
    if (result != WebpResult::Ok) {
        // Create may already have taken memory, or the decode filled part of it; the caller gets
        // an empty picture on any refusal.
        image = CSampleImage();
        return result;
    }
    // Only these three fields are replaced; the rest of the caller's metadata stays as it was.
    metadata.icc = std::move(read.icc);
    metadata.exif = std::move(read.exif);
    metadata.xmp = std::move(read.xmp);
    return WebpResult::Ok;
}

namespace {

// Returns at the first problem found; a quality below 0 passes, since it means lossless.
WebpResult CheckView(const SampleView& view, const WebpOptions& options, std::string& reason)
{
    if (!view.Valid()) {
        reason = "no picture to write";
        return WebpResult::CannotEncode;
    }
    // Grey is the caller's to spread to RGB: libwebp takes RGB or RGBA bytes only.
    if (view.depth != 8 || (view.channels != 3 && view.channels != 4)) {
        reason = "WebP holds 8-bit RGB or RGBA, not ";
        reason.append(std::to_string(view.channels)).append(view.channels == 1 ? " channel of " : " channels of ");
        reason.append(std::to_string(view.depth)).append(" bits");
        return WebpResult::CannotEncode;
    }
    // WEBP_MAX_DIMENSION is 16383, so a view 16384 pixels wide is refused here rather than by the
    // encoder.
    if (view.width > WEBP_MAX_DIMENSION || view.height > WEBP_MAX_DIMENSION) {
        reason = std::to_string(view.width).append(" x ").append(std::to_string(view.height));
        reason.append(" is beyond WebP's ").append(std::to_string(WEBP_MAX_DIMENSION)).append(" pixels a side");
        return WebpResult::CannotEncode;
    }
    // The stride is cast to int for the import calls in EncodeWebp.
    if (view.stride > static_cast<std::size_t>(INT_MAX)) {
        reason = "rows too far apart for the library";
        return WebpResult::CannotEncode;
    }
    // Only the top of the range is checked: any negative quality means lossless.
    if (options.quality > 100) {
        reason = "a quality above 100";
        return WebpResult::CannotEncode;
    }
    return WebpResult::Ok;
}

WebpResult Configure(const WebpOptions& options, WebPConfig& config, std::string& reason)
{
    // Quality -1 takes WebPConfigLosslessPreset at level 2; quality 80 keeps WebPConfigInit's
    // lossy defaults with quality 80.
    const bool lossless = options.quality < 0;
    // The preset runs only for lossless, after the base configuration was made.
    const bool made = WebPConfigInit(&config) != 0 && (!lossless || WebPConfigLosslessPreset(&config, kLosslessLevel) != 0);
    if (!made) {
        reason = "the library is not the version the tool was built for";
        return WebpResult::CannotEncode;
    }
    config.lossless = lossless ? 1 : 0;
    if (!lossless)
        config.quality = static_cast<float>(options.quality);  // method 4 and lossless alpha: libwebp's defaults
    // Transparent pixels keep their colour: a filter may still need it, and the round trip is exact.
    config.exact = 1;
    // Checked after every field is set; a failure is reported as an invalid configuration.
    if (!WebPValidateConfig(&config)) {
        return RefuseEncoding(VP8_ENC_ERROR_INVALID_CONFIGURATION, reason);
    }
    return WebpResult::Ok;
}

WebpResult CopyOut(const std::uint8_t* bytes, std::size_t length, MallocBytes& file, std::size_t& size, std::string& reason)
{
    // libwebp's blocks are freed by its own calls: the caller gets one from plain malloc.
    MallocBytes copy(static_cast<std::uint8_t*>(std::malloc(length)));
    // On failure `file` and `size` keep the cleared values EncodeWebp set.
    if (!copy) {
        reason = "no memory for the file's ";
        reason.append(std::to_string(length)).append(" bytes");
        return WebpResult::NoEncodeMemory;
    }
    std::memcpy(copy.get(), bytes, length);
    // Set only after the copy is complete, so a refusal never leaves a partial output.
    file = std::move(copy);
    size = length;
    return WebpResult::Ok;
}

WebpResult AddMetadata(const WebPMemoryWriter& encoded, const ImageMetadata& metadata, MallocBytes& file, std::size_t& size,
                       std::string& reason)
{
    // The sum is taken in 64 bits, with 64 bytes of slack for headers: a 3 GiB encoding with a 1.5
    // GiB EXIF block is refused before any mux memory is taken.
    const std::uint64_t total = std::uint64_t{encoded.size} + metadata.icc.size() + metadata.exif.size() + metadata.xmp.size() + 64;
    if (total > kMaxFileBytes) {
        reason = "the picture and its metadata pass WebP's 4 GiB";
        return WebpResult::CannotEncode;
    }
    Mux mux(WebPMuxNew());
    if (!mux)
        return RefuseMux(WEBP_MUX_MEMORY_ERROR, reason);
    const WebPData image{encoded.mem, encoded.size};
    // Copy flag 0: the muxer refers to the encoded bytes and the metadata in place, and both
    // outlive it within this call.
    WebPMuxError error = WebPMuxSetImage(mux.get(), &image, 0);
    // Once an error is set, later chunks are skipped, so the first error reaches RefuseMux; empty
    // metadata adds no chunk.
    const auto setChunk = [&](const char* fourcc, const std::uint8_t* bytes, std::size_t length) {
        if (error != WEBP_MUX_OK || length == 0)
            return;
        const WebPData chunk{bytes, length};
        error = WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0);
    };
    setChunk("ICCP", metadata.icc.data(), metadata.icc.size());
    setChunk("EXIF", metadata.exif.data(), metadata.exif.size());
    setChunk("XMP ", reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()), metadata.xmp.size());
    // Must outlive the mux call that fills it and the copy below; it frees the assembled block on
    // return.
    CAssembled assembled;
    if (error == WEBP_MUX_OK)
        error = WebPMuxAssemble(mux.get(), assembled.Get());
    if (error != WEBP_MUX_OK)
        return RefuseMux(error, reason);
    // The assembled block is the library's, freed its own way, hence the copy into malloc memory.
    return CopyOut(assembled.Get()->bytes, assembled.Get()->size, file, size, reason);
}

}  // namespace

WebpResult EncodeWebp(const SampleView& view, const WebpOptions& options, const ImageMetadata& metadata, MallocBytes& file,
                      std::size_t& size, std::string& reason)
{
    // Outputs are cleared first, so every refusal leaves `file` null and `size` 0.
    file.reset();
    size = 0;
    reason.clear();
    const WebpResult fits = CheckView(view, options, reason);
    if (fits != WebpResult::Ok)
        return fits;
    WebPConfig config;
    const WebpResult configured = Configure(options, config, reason);
    if (configured != WebpResult::Ok)
        return configured;

    CPicture picture;
    if (!picture.Init()) {
        reason = "the library is not the version the tool was built for";
        return WebpResult::CannotEncode;
    }
    // Lossless works on ARGB; lossy on YUV, into which the import converts directly.
    picture->use_argb = config.lossless;
    picture->width = view.width;
    picture->height = view.height;
    const int stride = static_cast<int>(view.stride);
    const int imported = view.channels == 4 ? WebPPictureImportRGBA(picture.Get(), view.data, stride)
                                            : WebPPictureImportRGB(picture.Get(), view.data, stride);
    // When the import fails yet error_code stays VP8_ENC_OK, it is reported as out of memory.
    if (!imported)
        return RefuseEncoding(picture->error_code == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : picture->error_code, reason);

    CMemoryWriter writer;
    // WebPMemoryWrite appends each piece of output to the writer's growing block.
    picture->writer = WebPMemoryWrite;
    picture->custom_ptr = writer.Get();
    if (!WebPEncode(&config, picture.Get()))
        return RefuseEncoding(picture->error_code, reason);

    // With no metadata the encoder's bytes go out as they are; any one of ICC, EXIF or XMP sends
    // them through the muxer.
    if (metadata.icc.empty() && metadata.exif.empty() && metadata.xmp.empty())
        return CopyOut(writer.Get()->mem, writer.Get()->size, file, size, reason);
    return AddMetadata(*writer.Get(), metadata, file, size, reason);
}
