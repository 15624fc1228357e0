#include "tests/ui/DisplayPixels.h"

#include <X11/Xlib.h>

QPoint DisplayOrigin(WId window)
{
    // A connection of the test's own: the answer does not pass through Qt.
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QPoint(-1, -1);
    int x = -1;
    int y = -1;
    ::Window child = 0;
    XTranslateCoordinates(display, static_cast<::Window>(window), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}
