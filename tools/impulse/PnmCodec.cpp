#include "tools/impulse/PnmCodec.h"

#include "tools/impulse/Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr ResultMessage<PnmResult> kMessages[] = {
    {PnmResult::NotPnm, "The file is not of a PNM type!"},
    {PnmResult::Damaged, "The PNM image is damaged!"},
    {PnmResult::TooLarge, kImageTooLarge},
    {PnmResult::NoPixelMemory, kNoImageMemory},
    {PnmResult::NoEncodeMemory, kNoBufferMemory},
    {PnmResult::CannotEncode, "Cannot encode a PNM image!"},
};

struct TupleType
{
    std::string_view name;
    int channels;
};

constexpr TupleType kTupleTypes[] = {
    {"BLACKANDWHITE", 1}, {"GRAYSCALE", 1}, {"RGB", 3}, {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
};

// What the writer calls each layout, by channels.
constexpr const char* kWrittenTupleType[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};

constexpr std::uint64_t kMaxSide = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// Numbers stop growing here, above every side and maxval the reader takes: a long run of digits
// cannot overflow.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

bool IsSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

class Cursor
{
public:
    explicit Cursor(std::span<const std::uint8_t> file) : m_file(file) {}

    bool AtEnd() const { return m_at == m_file.size(); }
    std::uint8_t Peek() const { return m_file[m_at]; }
    std::size_t At() const { return m_at; }
    std::size_t Left() const { return m_file.size() - m_at; }
    void Advance(std::size_t count) { m_at += count; }

    // From # up to the end of its line, which stays.
    void SkipComment()
    {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r')
            ++m_at;
    }

    void SkipSpace()
    {
        while (!AtEnd()) {
            if (Peek() == '#')
                SkipComment();
            else if (IsSpace(Peek()))
                ++m_at;
            else
                break;
        }
    }

    std::uint64_t Digits()
    {
        std::uint64_t value = 0;
        for (; !AtEnd() && IsDigit(Peek()); ++m_at)
            value = std::min(value * 10 + (Peek() - '0'), kSaturated);
        return value;
    }

    // Whitespace or a comment ends a number; the end of the file ends only the last sample.
    bool AtDelimiter() const { return AtEnd() || IsSpace(Peek()) || Peek() == '#'; }

    // The rest of the line, the cursor moved past its end; false when no line end follows.
    bool Line(std::string_view& line)
    {
        const auto* begin = m_file.data() + m_at;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, '\n', Left()));
        if (end == nullptr)
            return false;
        line = {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
        m_at += line.size() + 1;
        return true;
    }

private:
    std::span<const std::uint8_t> m_file;
    std::size_t m_at = 0;
};

struct Header
{
    int form = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t maxval = 1;
    int channels = 1;
};

PnmResult Damaged(std::string& reason, const char* why)
{
    reason = why;
    return PnmResult::Damaged;
}

PnmResult AboveMaxval(std::string& reason, std::uint32_t maxval)
{
    reason = "a sample above maxval ";
    reason.append(std::to_string(maxval));
    return PnmResult::Damaged;
}

// One number of a P1 to P6 header, after any whitespace and comments.
PnmResult HeaderNumber(Cursor& in, std::uint64_t& value, std::string& reason)
{
    in.SkipSpace();
    if (in.AtEnd())
        return Damaged(reason, "the header ends early");
    if (!IsDigit(in.Peek()))
        return Damaged(reason, "a character other than a digit in the header");
    value = in.Digits();
    // Something always follows the header's numbers: more header, or what ends it.
    if (in.AtEnd())
        return Damaged(reason, "the header ends early");
    if (!in.AtDelimiter())
        return Damaged(reason, "a character other than a digit in the header");
    return PnmResult::Ok;
}

PnmResult ReadNetpbmHeader(Cursor& in, Header& header, std::string& reason)
{
    const bool bitmap = header.form == 1 || header.form == 4;
    header.channels = header.form == 3 || header.form == 6 ? 3 : 1;
    PnmResult result = HeaderNumber(in, header.width, reason);
    if (result == PnmResult::Ok)
        result = HeaderNumber(in, header.height, reason);
    if (result == PnmResult::Ok && !bitmap)
        result = HeaderNumber(in, header.maxval, reason);
    if (result != PnmResult::Ok)
        return result;
    // One whitespace byte ends the header; a comment there ends with its line. Raw data starts
    // right after it, whatever it holds.
    if (in.Peek() == '#') {
        in.SkipComment();
        if (in.AtEnd())
            return Damaged(reason, "the header ends early");
    }
    in.Advance(1);
    return PnmResult::Ok;
}

// Digits only, and at least one.
bool PamNumber(std::string_view text, std::uint64_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (const char c : text) {
        if (!IsDigit(static_cast<std::uint8_t>(c)))
            return false;
        value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), kSaturated);
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(static_cast<std::uint8_t>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Lines of a keyword and its value up to ENDHDR; a line starting with # is a comment. Reasons
// never quote the file's text, which may hold anything.
PnmResult ReadPamHeader(Cursor& in, Header& header, std::string& reason)
{
    std::string_view line;
    if (!in.Line(line))
        return Damaged(reason, "the header ends early");
    if (!Trimmed(line).empty())
        return Damaged(reason, "more than P7 on the first line");

    std::uint64_t depth = 0;
    constexpr std::string_view kFields[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    std::uint64_t* const values[] = {&header.width, &header.height, &depth, &header.maxval};
    bool seen[4] = {};
    std::string tupleType;
    for (;;) {
        if (!in.Line(line))
            return Damaged(reason, "the header ends early");
        line = Trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t space = std::min(line.find_first_of(" \t\v\f\r"), line.size());
        const std::string_view keyword = line.substr(0, space);
        const std::string_view value = Trimmed(line.substr(space));
        if (keyword == "ENDHDR")
            break;
        if (keyword == "TUPLTYPE") {
            // Several TUPLTYPE lines make one type, their values joined by a space. Past a few
            // words it is no type this reader knows, and is kept no longer.
            if (tupleType.size() < 64) {
                if (!tupleType.empty())
                    tupleType.push_back(' ');
                tupleType.append(value.substr(0, 64));
            }
            continue;
        }
        const auto* field = std::find(std::begin(kFields), std::end(kFields), keyword);
        if (field == std::end(kFields))
            return Damaged(reason, "an unknown PAM header line");
        const auto index = static_cast<std::size_t>(field - std::begin(kFields));
        if (seen[index]) {
            reason.assign(*field).append(" given twice");
            return PnmResult::Damaged;
        }
        seen[index] = true;
        if (!PamNumber(value, *values[index])) {
            reason.assign(*field).append(" is not a number");
            return PnmResult::Damaged;
        }
    }
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        if (!seen[i]) {
            reason = "the PAM header lacks ";
            reason.append(kFields[i]);
            return PnmResult::Damaged;
        }
    }
    if (depth < 1 || depth > 4)
        return Damaged(reason, "a DEPTH other than 1 to 4");
    header.channels = static_cast<int>(depth);
    // An unknown or missing type is read by its depth alone.
    for (const auto& type : kTupleTypes) {
        if (type.name == tupleType && type.channels != header.channels) {
            reason.assign("DEPTH ").append(std::to_string(depth)).append(" does not match TUPLTYPE ").append(type.name);
            return PnmResult::Damaged;
        }
    }
    return PnmResult::Ok;
}

// The sample at the full range of its depth: as it is when already there, else rounded to
// nearest.
std::uint32_t Scaled(std::uint32_t value, std::uint32_t maxval, std::uint32_t full)
{
    return maxval == full ? value : static_cast<std::uint32_t>((std::uint64_t{value} * full + maxval / 2) / maxval);
}

PnmResult ReadRaw(const std::uint8_t* data, const Header& header, const SampleView& view, std::string& reason)
{
    const auto width = static_cast<std::size_t>(view.width);
    const auto maxval = static_cast<std::uint32_t>(header.maxval);
    const std::uint32_t full = view.MaxSample();
    const std::size_t rowSamples = width * static_cast<std::size_t>(view.channels);
    const std::size_t stored = header.form == 4 ? (width + 7) / 8 : rowSamples * view.SampleBytes();
    for (std::int32_t y = 0; y < view.height; ++y, data += stored) {
        std::uint8_t* row = view.data + static_cast<std::size_t>(y) * view.stride;
        if (header.form == 4) {
            // Most significant bit first, 1 black; the bits after the last pixel are padding.
            for (std::size_t x = 0; x < width; ++x)
                row[x] = ((data[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255;
        } else if (view.depth == 8) {
            for (std::size_t i = 0; i < rowSamples; ++i) {
                if (data[i] > maxval)
                    return AboveMaxval(reason, maxval);
                row[i] = static_cast<std::uint8_t>(Scaled(data[i], maxval, full));
            }
        } else {
            for (std::size_t i = 0; i < rowSamples; ++i) {
                const std::uint32_t value = std::uint32_t{data[2 * i]} << 8 | data[2 * i + 1];
                if (value > maxval)
                    return AboveMaxval(reason, maxval);
                const auto sample = static_cast<std::uint16_t>(Scaled(value, maxval, full));
                std::memcpy(row + 2 * i, &sample, sizeof sample);
            }
        }
    }
    return PnmResult::Ok;
}

PnmResult ReadPlain(Cursor& in, const Header& header, const SampleView& view, std::string& reason)
{
    const auto maxval = static_cast<std::uint32_t>(header.maxval);
    const std::uint32_t full = view.MaxSample();
    for (std::int32_t y = 0; y < view.height; ++y) {
        for (std::int32_t x = 0; x < view.width; ++x) {
            for (int c = 0; c < view.channels; ++c) {
                in.SkipSpace();
                if (in.AtEnd())
                    return Damaged(reason, "the data ends early");
                if (!IsDigit(in.Peek()))
                    return Damaged(reason, "a character other than a digit in the data");
                std::uint64_t value = 0;
                if (header.form == 1) {
                    // One digit a pixel, spaces or not; 1 is black.
                    if (in.Peek() > '1')
                        return Damaged(reason, "a PBM sample other than 0 or 1");
                    value = in.Peek() == '1' ? 0 : 255;
                    in.Advance(1);
                } else {
                    value = in.Digits();
                    if (!in.AtDelimiter())
                        return Damaged(reason, "a character other than a digit in the data");
                    if (value > maxval)
                        return AboveMaxval(reason, maxval);
                    value = Scaled(static_cast<std::uint32_t>(value), maxval, full);
                }
                view.SetSample(x, y, c, static_cast<std::uint32_t>(value));
            }
        }
    }
    return PnmResult::Ok;
}

// The header of a file that has the signature, its fields checked; the cursor is left where
// the samples begin.
PnmResult ReadHeader(std::span<const std::uint8_t> file, Cursor& in, Header& header, std::string& reason)
{
    header.form = file[1] - '0';
    in.Advance(2);
    const PnmResult read = header.form == 7 ? ReadPamHeader(in, header, reason) : ReadNetpbmHeader(in, header, reason);
    if (read != PnmResult::Ok)
        return read;
    if (header.width == 0)
        return Damaged(reason, "width 0");
    if (header.height == 0)
        return Damaged(reason, "height 0");
    if (header.maxval == 0)
        return Damaged(reason, "maxval 0");
    if (header.maxval > 0xFFFF)
        return Damaged(reason, "maxval above 65535");
    if (header.width > kMaxSide || header.height > kMaxSide) {
        reason = header.width > kMaxSide ? "a width above 2147483647" : "a height above 2147483647";
        return PnmResult::TooLarge;
    }
    return PnmResult::Ok;
}

int DepthOf(const Header& header)
{
    return header.maxval > 0xFF ? 16 : 8;
}

// The raw forms' sample bytes (0 for the plain ones); beyond any file, as many as a uint64
// holds.
std::uint64_t RawDataBytes(const Header& header)
{
    if (header.form == 4)
        return (header.width + 7) / 8 * header.height;
    if (header.form <= 3)
        return 0;
    const std::uint64_t pixels = header.width * header.height;
    if (pixels > std::uint64_t{1} << 56)
        return std::numeric_limits<std::uint64_t>::max();
    return pixels * static_cast<std::uint64_t>(header.channels) * static_cast<std::uint64_t>(DepthOf(header) / 8);
}

PnmResult Decode(std::span<const std::uint8_t> file, CSampleImage& image, PnmDecoded& decoded, std::uint64_t maxPixels)
{
    if (!HasPnmSignature(file))
        return PnmResult::NotPnm;
    Header header;
    Cursor in(file);
    const PnmResult read = ReadHeader(file, in, header, decoded.reason);
    decoded.form = header.form;
    // Only a side too large comes after the maxval is known to be good.
    if (read == PnmResult::Ok || read == PnmResult::TooLarge)
        decoded.maxval = static_cast<std::uint32_t>(header.maxval);
    if (read != PnmResult::Ok)
        return read;
    const std::uint64_t pixels = header.width * header.height;
    if (maxPixels != 0 && pixels > maxPixels) {
        decoded.reason.assign(std::to_string(header.width)).append(" x ").append(std::to_string(header.height));
        return PnmResult::TooLarge;
    }

    // Before any memory: the bytes the data needs, exactly for the raw forms, at least for the
    // plain ones (a digit a sample, and a space between two but in PBM). Every form but P4
    // needs a byte a pixel at least, which keeps the products below from overflowing.
    const bool plain = header.form <= 3;
    const std::uint64_t left = in.Left();
    const int depth = DepthOf(header);
    std::uint64_t needed = RawDataBytes(header);
    if (plain) {
        const std::uint64_t samples = pixels * static_cast<std::uint64_t>(header.channels);
        needed = pixels > left ? std::numeric_limits<std::uint64_t>::max() : header.form == 1 ? samples : samples * 2 - 1;
    }
    if (needed > left)
        return Damaged(decoded.reason, "the data ends early");

    if (!image.Create(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), header.channels, depth))
        return PnmResult::NoPixelMemory;
    const PnmResult result = plain ? ReadPlain(in, header, image.View(), decoded.reason)
                                   : ReadRaw(file.data() + in.At(), header, image.View(), decoded.reason);
    if (result != PnmResult::Ok)
        return result;
    if (!plain)
        in.Advance(static_cast<std::size_t>(needed));
    in.SkipSpace();
    decoded.moreFollows = !in.AtEnd();
    return PnmResult::Ok;
}

}  // namespace

const char* PnmMessage(PnmResult result)
{
    return MessageOf(kMessages, result);
}

bool HasPnmSignature(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' && IsSpace(bytes[2]);
}

PnmResult DecodePnm(std::span<const std::uint8_t> file, CSampleImage& image, PnmDecoded& decoded, std::uint64_t maxPixels)
{
    image = CSampleImage();
    decoded = PnmDecoded();
    const PnmResult result = Decode(file, image, decoded, maxPixels);
    if (result != PnmResult::Ok)
        image = CSampleImage();
    return result;
}

bool ReadPnmHeader(std::span<const std::uint8_t> head, PnmHeader& header)
{
    if (!HasPnmSignature(head))
        return false;
    Header read;
    Cursor in(head);
    std::string reason;
    if (ReadHeader(head, in, read, reason) != PnmResult::Ok || in.At() > head.size())
        return false;
    header.width = read.width;
    header.height = read.height;
    header.channels = read.channels;
    header.depth = DepthOf(read);
    header.dataStart = in.At();
    header.dataBytes = RawDataBytes(read);
    return true;
}

std::uint64_t PnmFileBound(const PnmHeader& header)
{
    constexpr std::uint64_t kTrailer = 1024;
    constexpr std::uint64_t kPlainComments = std::uint64_t{1} << 20;
    const std::uint64_t samples = header.width * header.height * static_cast<std::uint64_t>(header.channels);
    return header.dataStart + (header.dataBytes != 0 ? header.dataBytes : samples * 6 + kPlainComments) + kTrailer;
}

PnmResult EncodePnm(const SampleView& view, PnmForm form, LargeArray<std::uint8_t>& file, std::size_t& size)
{
    if (!view.Valid())
        return PnmResult::CannotEncode;
    char header[160];
    const unsigned maxval = view.MaxSample();
    int length = 0;
    if (form == PnmForm::Natural && (view.channels == 1 || view.channels == 3)) {
        length = std::snprintf(header, sizeof header, "P%d\n%d %d\n%u\n", view.channels == 1 ? 5 : 6, view.width, view.height, maxval);
    } else {
        length = std::snprintf(header, sizeof header, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %u\nTUPLTYPE %s\nENDHDR\n", view.width,
                               view.height, view.channels, maxval, kWrittenTupleType[view.channels - 1]);
    }
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof header)
        return PnmResult::CannotEncode;

    const std::size_t rowBytes = view.RowBytes();
    const auto height = static_cast<std::size_t>(view.height);
    const auto headerBytes = static_cast<std::size_t>(length);
    if (rowBytes > (std::numeric_limits<std::size_t>::max() / 2 - headerBytes) / height)
        return PnmResult::NoEncodeMemory;
    const std::size_t total = headerBytes + rowBytes * height;
    auto bytes = AllocateLargeArray<std::uint8_t>(total);
    if (!bytes)
        return PnmResult::NoEncodeMemory;
    std::memcpy(bytes.get(), header, headerBytes);
    std::uint8_t* out = bytes.get() + headerBytes;
    for (std::size_t y = 0; y < height; ++y, out += rowBytes) {
        const std::uint8_t* row = view.data + y * view.stride;
        if (view.depth == 8) {
            std::memcpy(out, row, rowBytes);
            continue;
        }
        // The file's 16-bit samples are big-endian, the view's in the machine's order.
        for (std::size_t i = 0; i < rowBytes; i += 2) {
            std::uint16_t sample;
            std::memcpy(&sample, row + i, sizeof sample);
            out[i] = static_cast<std::uint8_t>(sample >> 8);
            out[i + 1] = static_cast<std::uint8_t>(sample);
        }
    }
    file = std::move(bytes);
    size = total;
    return PnmResult::Ok;
}
