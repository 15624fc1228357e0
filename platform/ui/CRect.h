#pragma once
// A rectangle in device pixels, right and bottom exclusive, as the platform's RECT.

#include "platform/core/WinTypes.h"

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

class CRect : public RECT
{
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit, as the platform's

    constexpr LONG Width() const { return right - left; }
    constexpr LONG Height() const { return bottom - top; }
    operator LPRECT() { return this; }  // NOLINT
    friend constexpr bool operator==(const CRect& a, const CRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
