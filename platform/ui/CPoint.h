#pragma once
// A point in device pixels, as the platform's POINT.

#include "platform/core/WinTypes.h"

struct POINT
{
    LONG x;
    LONG y;
};

class CPoint : public POINT
{
public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(LONG initX, LONG initY) : POINT{initX, initY} {}
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};
