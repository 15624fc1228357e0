#include "platform/ui/CWndEventFilter.h"

#include "platform/ui/CWnd.h"

#include <QMouseEvent>
#include <QWidget>
#include <QtMath>

bool CWndEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pOwner || watched != m_pOwner->GetWidget())
        return false;
    AFX_MSGARGS args;
    switch (event->type()) {
    case QEvent::Close:
        // The window decides itself whether and how it goes away.
        event->ignore();
        args.message = WM_CLOSE;
        m_pOwner->WindowProc(args);
        return true;
    case QEvent::WindowActivate:
        args.message = WM_SETFOCUS;
        m_pOwner->WindowProc(args);
        return false;
    case QEvent::Resize:
        if (!m_pOwner->GetSurface()) {
            CRect rect;
            m_pOwner->GetClientRect(rect);
            args.message = WM_SIZE;
            args.nType = SIZE_RESTORED;
            args.cx = rect.Width();
            args.cy = rect.Height();
            m_pOwner->WindowProc(args);
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        const double ratio = m_pOwner->GetWidget()->devicePixelRatioF();
        args.message = WM_RBUTTONDOWN;
        args.nFlags = MK_RBUTTON;
        args.point = CPoint(qFloor(mouse->position().x() * ratio), qFloor(mouse->position().y() * ratio));
        m_pOwner->WindowProc(args);
        return false;
    }
    default:
        return false;
    }
}
