#include "platform/ui/CSurfaceWindow.h"

#include "platform/ui/CWnd.h"

#include <QMouseEvent>
#include <QtMath>

CSurfaceWindow::CSurfaceWindow(CWnd* pOwner) : m_pOwner(pOwner)
{
    setSurfaceType(QSurface::OpenGLSurface);
}

int CSurfaceWindow::DeviceWidth() const
{
    return qRound(width() * devicePixelRatio());
}

int CSurfaceWindow::DeviceHeight() const
{
    return qRound(height() * devicePixelRatio());
}

void CSurfaceWindow::exposeEvent(QExposeEvent*)
{
    if (m_pOwner && isExposed()) {
        AFX_MSGARGS args;
        args.message = WM_PAINT;
        m_pOwner->WindowProc(args);
    }
}

void CSurfaceWindow::resizeEvent(QResizeEvent*)
{
    if (!m_pOwner)
        return;
    AFX_MSGARGS args;
    args.message = WM_SIZE;
    args.nType = SIZE_RESTORED;
    args.cx = DeviceWidth();
    args.cy = DeviceHeight();
    m_pOwner->WindowProc(args);
}

void CSurfaceWindow::mousePressEvent(QMouseEvent* event)
{
    if (!m_pOwner || event->button() != Qt::RightButton)
        return;
    const double ratio = devicePixelRatio();
    AFX_MSGARGS args;
    args.message = WM_RBUTTONDOWN;
    args.nFlags = MK_RBUTTON;
    if (event->buttons() & Qt::LeftButton)
        args.nFlags |= MK_LBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        args.nFlags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        args.nFlags |= MK_CONTROL;
    args.point = CPoint(qFloor(event->position().x() * ratio), qFloor(event->position().y() * ratio));
    m_pOwner->WindowProc(args);
}

void CSurfaceWindow::focusInEvent(QFocusEvent*)
{
    if (!m_pOwner)
        return;
    AFX_MSGARGS args;
    args.message = WM_SETFOCUS;
    m_pOwner->WindowProc(args);
}
