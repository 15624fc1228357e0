#pragma once
// What the layer asks of the display itself, where Qt's device-independent view is not enough:
// whether there is one to start on and whether it offers OpenGL, exact screen pixels, and
// sending requests now. Inside platform/ui only.

#include <QPoint>

#include <string>

class QWindow;

// Before Qt starts: why the program can have no display, empty when it may (Qt then says
// itself when the display it is given cannot be opened).
std::string AfxDisplayMissing();
// Once Qt has started: why the display offers no OpenGL, in one line naming the cause; empty
// when it does. Asked once, the answer kept.
std::string AfxOpenGLMissing();
// The screen pixel of a native window's top-left corner, in device pixels, as the display has
// it; where the display has no global positions, Qt's reckoning.
QPoint AfxDeviceOrigin(const QWindow& window);
// Moves a top-level window that no window manager places (a popup) so that its top-left corner
// is at a screen pixel, in device pixels: on a scaled display Qt places windows only on whole
// units of its own. Where the display has no global positions, nothing.
void AfxMoveToDevicePixel(const QWindow& window, QPoint device);
// Sends what is queued for the display now: a change the user must see before a long command
// begins, during which the event loop does not run.
void AfxFlushDisplay();
