#pragma once
// What the X server itself says about a window, apart from Qt's device-independent reckoning.

#include <QPoint>
#include <QWindow>

// The screen pixel of the window's top-left corner, from the X server.
QPoint DisplayOrigin(WId window);
