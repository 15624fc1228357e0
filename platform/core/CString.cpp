#include "platform/core/CString.h"

#include <cstdarg>
#include <cstdio>

namespace {

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kByteEscape = 0xDC00;  // + a byte of 0x80..0xFF: that byte, not text

// The length of the valid UTF-8 sequence at the start of text and its code point, or 0 when the
// first byte does not begin one (cut short, overlong, a surrogate, beyond U+10FFFF).
int DecodeOne(std::string_view text, char32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || static_cast<std::size_t>(extra) >= text.size())
        return 0;
    cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

// Appends the bytes text stands for; false when a surrogate in it carries no byte, which then
// appears as U+FFFD.
bool AppendBytes(std::string& out, const std::u16string& text)
{
    bool exact = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= kByteEscape + 0x80 && cp <= kByteEscape + 0xFF) {
            out += static_cast<char>(cp - kByteEscape);
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
            exact = false;
        }
        AppendUtf8(out, cp);
    }
    return exact;
}

}  // namespace

int Utf8SequenceLength(std::string_view text)
{
    char32_t cp = 0;
    return DecodeOne(text, cp);
}

CString CString::FromUtf8(std::string_view utf8)
{
    CString result;
    std::u16string& out = result.m_str;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const int length = DecodeOne(utf8.substr(i), cp);
        if (length == 0) {
            // Bytes below 0x80 always decode, so the escape covers exactly 0x80..0xFF.
            out += static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(utf8[i]));
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += static_cast<std::size_t>(length);
    }
    return result;
}

std::string CString::ToUtf8() const
{
    std::string out;
    out.reserve(m_str.size());
    AppendBytes(out, m_str);
    return out;
}

bool CString::ToBytes(std::string& bytes) const
{
    bytes.clear();
    bytes.reserve(m_str.size());
    return AppendBytes(bytes, m_str);
}

void CString::Format(LPCTSTR format, ...)
{
    std::u16string out;
    va_list args;
    va_start(args, format);
    for (LPCTSTR p = format; p && *p; ++p) {
        if (*p != u'%' || p[1] == 0) {
            out += *p;
            continue;
        }
        ++p;
        char buffer[32];
        switch (*p) {
        case u'%':
            out += u'%';
            break;
        case u'd':
            std::snprintf(buffer, sizeof buffer, "%d", va_arg(args, int));
            out.append(buffer, buffer + std::char_traits<char>::length(buffer));
            break;
        default:
            out += u'%';
            out += *p;
            break;
        }
    }
    va_end(args);
    m_str = std::move(out);
}
