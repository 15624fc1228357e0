#pragma once
// The platform's string class: UTF-16 text with value semantics. UTF-8 appears only at the
// operating system's boundary (paths, the terminal).
//
// Names on Linux are bytes, not text, so the boundary carries any byte sequence: a byte that is
// not part of valid UTF-8 becomes the lone surrogate U+DC80 + byte (U+DC80..U+DCFF) and goes back
// out as that byte. Every name the system gives therefore comes back exactly.

#include "platform/core/WinTypes.h"

#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence that `text` (not empty) starts with, or 0 when its
// first byte starts none: cut short, overlong, a surrogate, beyond U+10FFFF.
int Utf8SequenceLength(std::string_view text);

class CString
{
public:
    CString() = default;
    CString(LPCTSTR text) : m_str(text ? text : u"") {}  // NOLINT: implicit, as the platform's
    CString(std::u16string_view text) : m_str(text) {}   // NOLINT

    static CString FromUtf8(std::string_view utf8);
    // The bytes the text stands for. A lone surrogate that carries no byte (outside
    // U+DC80..U+DCFF, or a high surrogate without its pair) becomes U+FFFD here, fit for showing;
    // ToBytes refuses such text instead, for names, where a substitute would be another file.
    std::string ToUtf8() const;
    bool ToBytes(std::string& bytes) const;

    bool IsEmpty() const { return m_str.empty(); }

    operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT: implicit, as the platform's
    const std::u16string& Str() const { return m_str; }

    // printf-style formatting of the forms the programs use, %d and %%. Any other conversion is
    // copied through as it stands.
    void Format(LPCTSTR format, ...);

    CString& operator+=(const CString& other)
    {
        m_str += other.m_str;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }

private:
    std::u16string m_str;
};
