#include "tests/ui/WindowWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The poll runs inside the event loop that `open` starts for the window, and stops at the first
// window `find` names that is `ready`, or at the end of the patience.
bool WithWindow(QWidget* (*find)(), bool (*ready)(QWidget*), const std::function<void()>& open,
                const std::function<void(QWidget*)>& act)
{
    bool seen = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = find();
        const bool late = waited.elapsed() > kPatienceMs;
        if (!window || !window->isVisible() || (!ready(window) && !late)) {
            if (late)
                poll.stop();
            return;
        }
        poll.stop();
        seen = true;
        act(window);
        if (find() == window && window->isVisible())
            window->close();
    });
    poll.start();
    open();
    return seen;
}

}  // namespace

bool WithModalWindow(const std::function<void()>& open, const std::function<void(QWidget*)>& act)
{
    return WithWindow([] { return QApplication::activeModalWidget(); },
                      [](QWidget* window) { return window->isActiveWindow(); }, open, act);
}

bool WithPopup(const std::function<void()>& open, const std::function<void(QWidget*)>& act)
{
    return WithWindow([] { return QApplication::activePopupWidget(); },
                      [](QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }, open,
                      act);
}
