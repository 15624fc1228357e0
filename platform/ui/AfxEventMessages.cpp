#include "platform/ui/AfxEventMessages.h"

#include "platform/ui/AfxKeyboard.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ShellApi.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct KeyPair
{
    int qtKey;
    UINT nVirtKey;
};

// Letters, digits and function keys are ranges, handled apart.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Equal, VK_OEM_PLUS}, {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Backslash, VK_OEM_5},
};

// Shift and Control as the key message being handled found them (the platform's own key state
// is per message too); between key messages, as the toolkit last saw them.
Qt::KeyboardModifiers g_keyModifiers;
bool g_inKeyMessage = false;
constexpr UINT kVirtKeyF1 = 0x70;
constexpr int kFunctionKeys = 24;

double RatioOf(const QObject& source)
{
    if (const auto* window = qobject_cast<const QWindow*>(&source))
        return window->devicePixelRatio();
    if (const auto* widget = qobject_cast<const QWidget*>(&source))
        return widget->devicePixelRatioF();
    return 1.0;
}

// The device pixel that holds a point given in Qt's device-independent units. The allowance
// keeps a point that lies on a pixel's edge in that pixel although the division that made it
// left it a hair short.
LONG DevicePixel(double position, double ratio)
{
    return static_cast<LONG>(std::floor(position * ratio + 1e-6));
}

UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

short WheelDelta(int angle)
{
    return static_cast<short>(std::clamp(angle, int{std::numeric_limits<short>::min()}, int{std::numeric_limits<short>::max()}));
}

// The message of a button press or release, 0 for buttons the programs do not hear.
UINT ButtonMessage(QEvent::Type type, Qt::MouseButton button)
{
    // The view's window class asks for no double clicks, so a second click is a press again.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (button == Qt::LeftButton)
        return press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == Qt::RightButton && press)
        return WM_RBUTTONDOWN;
    return 0;
}

// The local files a drag carries, as the paths' bytes arrive (a name that is not UTF-8 keeps
// its bytes), in order.
std::vector<CString> LocalFiles(const QMimeData* data)
{
    std::vector<CString> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty())
            files.push_back(CString::FromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    }
    return files;
}

// Like the system, the window hears of the drop once the drop itself is over, so that what it
// does (a message box, a long load) does not hold up the program the files came from.
void PostDroppedFiles(CWnd& wnd, std::vector<CString> files)
{
    QPointer<QWidget> target = wnd.GetWidget();
    QTimer::singleShot(0, target, [target, files = std::move(files)] {
        CWnd* window = CWnd::FromWidget(target);
        if (!window)
            return;
        HDROP__ drop{files};
        AFX_MSGARGS args;
        args.message = WM_DROPFILES;
        args.hDropInfo = &drop;
        window->WindowProc(args);
    });
}

}  // namespace

UINT AfxVirtualKeyOf(int qtKey)
{
    for (const KeyPair& pair : kKeys)
        if (pair.qtKey == qtKey)
            return pair.nVirtKey;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<UINT>(qtKey);  // Qt's codes for these are their characters too
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + kFunctionKeys)
        return kVirtKeyF1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    return 0;
}

int AfxQtKeyOf(UINT nVirtKey)
{
    for (const KeyPair& pair : kKeys)
        if (pair.nVirtKey == nVirtKey)
            return pair.qtKey;
    if ((nVirtKey >= 'A' && nVirtKey <= 'Z') || (nVirtKey >= '0' && nVirtKey <= '9'))
        return static_cast<int>(nVirtKey);
    if (nVirtKey >= kVirtKeyF1 && nVirtKey < kVirtKeyF1 + kFunctionKeys)
        return Qt::Key_F1 + static_cast<int>(nVirtKey - kVirtKeyF1);
    return 0;
}

namespace {

// Where an event was met, and what that makes it. Where a window has a drawing surface, its
// client area is the surface: size, mouse and keys come from there, and what the widget meets
// around it is its border.
struct EventSource
{
    EventSource(CWnd& window, const QObject& object)
        : wnd(window),
          source(object),
          onWidget(&object == window.GetWidget()),
          onSurface(window.GetSurface() && &object == window.GetSurface()),
          client(window.GetSurface() ? onSurface : onWidget),
          ratio(RatioOf(object))
    {
    }

    // Gives the window the message; the event goes on to Qt.
    bool Send(AFX_MSGARGS& args) const
    {
        wnd.WindowProc(args);
        return false;
    }

    CWnd& wnd;
    const QObject& source;
    bool onWidget;
    bool onSurface;
    bool client;
    double ratio;
};

bool DispatchClose(const EventSource& from, QEvent& event)
{
    if (!from.onWidget)
        return false;
    // The window decides itself whether and how it goes away.
    event.ignore();
    AFX_MSGARGS args;
    args.message = WM_CLOSE;
    from.Send(args);
    return true;
}

// A window's activation is its focus; a surface is focused on its own.
bool DispatchActivate(const EventSource& from)
{
    if (!from.onWidget)
        return false;
    AFX_MSGARGS args;
    args.message = WM_SETFOCUS;
    return from.Send(args);
}

// A window with a drawing surface takes the keyboard on its widget (CWnd::SetFocus).
bool DispatchFocus(const EventSource& from, bool gained)
{
    if (!from.onSurface && !(from.onWidget && from.wnd.GetSurface()))
        return false;
    AFX_MSGARGS args;
    args.message = gained ? WM_SETFOCUS : WM_KILLFOCUS;
    return from.Send(args);
}

bool DispatchExpose(const EventSource& from)
{
    if (!from.onSurface || !from.wnd.GetSurface()->isExposed())
        return false;
    AFX_MSGARGS args;
    args.message = WM_PAINT;
    return from.Send(args);
}

bool DispatchResize(const EventSource& from)
{
    if (!from.client)
        return false;
    CRect rect;
    from.wnd.GetClientRect(rect);
    AFX_MSGARGS args;
    args.message = WM_SIZE;
    args.nType = SIZE_RESTORED;
    args.cx = rect.Width();
    args.cy = rect.Height();
    return from.Send(args);
}

bool DispatchMouse(const EventSource& from, const QMouseEvent& mouse)
{
    AFX_MSGARGS args;
    args.message = mouse.type() == QEvent::MouseMove ? WM_MOUSEMOVE : ButtonMessage(mouse.type(), mouse.button());
    if (!from.client || args.message == 0)
        return false;
    args.nFlags = KeyFlags(mouse.buttons(), mouse.modifiers());
    args.point = CPoint(DevicePixel(mouse.position().x(), from.ratio), DevicePixel(mouse.position().y(), from.ratio));
    return from.Send(args);
}

bool DispatchWheel(const EventSource& from, const QWheelEvent& wheel)
{
    if (!from.client)
        return false;
    AFX_MSGARGS args;
    args.nFlags = KeyFlags(wheel.buttons(), wheel.modifiers());
    // The screen pixel under the pointer, as the window places its client area on the screen, so
    // that ScreenToClient gives the client pixel back at any display scale.
    args.point = CPoint(DevicePixel(wheel.position().x(), from.ratio), DevicePixel(wheel.position().y(), from.ratio));
    from.wnd.ClientToScreen(&args.point);
    const QPoint angle = wheel.angleDelta();
    if (angle.y() != 0) {
        args.message = WM_MOUSEWHEEL;
        args.zDelta = WheelDelta(angle.y());
        from.Send(args);
    }
    if (angle.x() != 0) {
        // Qt counts a turn to the left as positive, the platform a turn to the right.
        args.message = WM_MOUSEHWHEEL;
        args.zDelta = WheelDelta(-angle.x());
        from.Send(args);
    }
    return false;
}

// A window with a drawing surface hears its keys on its widget, which holds Qt's focus for it
// (CWnd::SetFocus); on the surface too, should the display ever focus it.
bool DispatchKey(const EventSource& from, const QKeyEvent& key)
{
    AFX_MSGARGS args;
    args.nChar = AfxVirtualKeyOf(key.key());
    // A held key repeats as presses only: its release comes once, when it is let go.
    if (args.nChar == 0 || (key.type() == QEvent::KeyRelease && key.isAutoRepeat()))
        return false;
    args.message = key.type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
    args.nRepCnt = 1;
    args.nFlags = key.isAutoRepeat() ? KF_REPEAT : 0;
    const Qt::KeyboardModifiers outer = g_keyModifiers;
    const bool wasInKey = g_inKeyMessage;
    g_keyModifiers = key.modifiers();
    g_inKeyMessage = true;
    from.Send(args);
    g_keyModifiers = outer;
    g_inKeyMessage = wasInKey;
    return false;
}

bool DispatchDrop(const EventSource& from, QDropEvent& drop)
{
    if (!(from.wnd.GetExStyle() & WS_EX_ACCEPTFILES))
        return false;
    std::vector<CString> files = LocalFiles(drop.mimeData());
    if (files.empty()) {
        drop.ignore();
        return true;
    }
    drop.acceptProposedAction();
    if (drop.type() == QEvent::Drop)
        PostDroppedFiles(from.wnd, std::move(files));
    return true;
}

}  // namespace

bool AfxDispatchEvent(CWnd& wnd, const QObject& source, QEvent& event)
{
    const EventSource from(wnd, source);
    switch (event.type()) {
    case QEvent::Close: return DispatchClose(from, event);
    case QEvent::WindowActivate: return DispatchActivate(from);
    case QEvent::FocusIn: return DispatchFocus(from, true);
    case QEvent::FocusOut: return DispatchFocus(from, false);
    case QEvent::Expose: return DispatchExpose(from);
    case QEvent::Resize: return DispatchResize(from);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: return DispatchMouse(from, static_cast<const QMouseEvent&>(event));
    case QEvent::Wheel: return DispatchWheel(from, static_cast<const QWheelEvent&>(event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return DispatchKey(from, static_cast<const QKeyEvent&>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return DispatchDrop(from, static_cast<QDropEvent&>(event));
    default: return false;
    }
}

SHORT GetKeyState(int nVirtKey)
{
    const Qt::KeyboardModifiers modifiers = g_inKeyMessage ? g_keyModifiers : QGuiApplication::keyboardModifiers();
    bool down = false;
    if (nVirtKey == VK_CONTROL)
        down = modifiers.testFlag(Qt::ControlModifier);
    else if (nVirtKey == VK_SHIFT)
        down = modifiers.testFlag(Qt::ShiftModifier);
    // Down is the sign bit, as the platform reports it.
    return down ? static_cast<SHORT>(-0x8000) : SHORT{0};
}
