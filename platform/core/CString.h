#pragma once
// The platform's string class: UTF-16 text with value semantics. UTF-8 appears only at the
// operating system's boundary (paths, the terminal).

#include "platform/core/WinTypes.h"

#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(LPCTSTR text) : m_str(text ? text : u"") {}  // NOLINT: implicit, as the platform's
    CString(std::u16string_view text) : m_str(text) {}   // NOLINT

    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT: implicit, as the platform's
    const std::u16string& Str() const { return m_str; }

    // printf-style formatting of the forms the programs use: %d, %i, %u, %x, %s (UTF-16 text)
    // and %%. An unknown conversion is copied through as it stands.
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
