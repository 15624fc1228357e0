#pragma once
// The one place where Qt's events become window messages. A window meets events on its
// widget (close, activation, size, files dropped) and, when it has one, on its drawing
// surface (paint, size, focus, mouse, wheel, keys); both hand them here. Inside platform/ui only.

#include "platform/core/WinTypes.h"

class CWnd;
class QEvent;
class QObject;

// Gives `event`, met on `source` (the window's widget or its drawing surface), to the window as
// the message it stands for. True when the event is used up and Qt must not handle it further.
bool AfxDispatchEvent(CWnd& wnd, const QObject& source, QEvent& event);

// The virtual key of a Qt key, 0 when the platform has none; and the Qt key of a virtual key,
// 0 when Qt has none. Letters and digits are their upper-case characters in both.
UINT AfxVirtualKeyOf(int qtKey);
int AfxQtKeyOf(UINT nVirtKey);
