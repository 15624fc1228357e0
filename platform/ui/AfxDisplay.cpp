#include "platform/ui/AfxDisplay.h"

#include "platform/ui/CQtMessageHold.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>
#include <QtMath>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

std::string AfxDisplayMissing()
{
    // A platform named outright (offscreen, a VNC server, ...) needs neither variable.
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return {};
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

QPoint AfxDeviceOrigin(const QWindow& window)
{
    if (xcb_connection_t* connection = X11Connection()) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
        if (geometry) {
            const XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr),
                &std::free);
            if (origin)
                return QPoint(origin->dst_x, origin->dst_y);
        }
    }
    const QPointF global = window.mapToGlobal(QPointF(0, 0)) * window.devicePixelRatio();
    return QPoint(qRound(global.x()), qRound(global.y()));
}

void AfxMoveToDevicePixel(const QWindow& window, QPoint device)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // The protocol's signed coordinates, carried in the request's 32-bit values.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(device.x()), static_cast<std::uint32_t>(device.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         values);
    xcb_flush(connection);
}

void AfxFlushDisplay()
{
    if (xcb_connection_t* connection = X11Connection())
        xcb_flush(connection);
}

std::string AfxOpenGLMissing()
{
    // Qt's own words on the cause, when it gave any.
    static const std::string reason = []() -> std::string {
        CQtMessageHold hold;
        QOpenGLContext probe;
        if (probe.create())
            return {};
        const QString cause = hold.Cause();
        hold.Discard();
        return "no OpenGL on this display" + (cause.isEmpty() ? std::string() : " (" + cause.toStdString() + ")");
    }();
    return reason;
}
