/*
 * A QWindow that offers each event to its owner's translation before its own handling, and
 * converts its logical size to device pixels.
 */
#include "platform/ui/CSurfaceWindow.h"

#include "platform/ui/AfxEventMessages.h"
#include "platform/ui/CWnd.h"

#include <QtMath>

CSurfaceWindow::CSurfaceWindow(CWnd* pOwner) : m_pOwner(pOwner)
{
    setSurfaceType(QSurface::OpenGLSurface);
}

int CSurfaceWindow::DeviceWidth() const
{
    // Example: 400 logical pixels at ratio 1.25 give 500.
    return qRound(width() * devicePixelRatio());
}

int CSurfaceWindow::DeviceHeight() const
{
    return qRound(height() * devicePixelRatio());
}

bool CSurfaceWindow::event(QEvent* event)
{
    if (m_pOwner && AfxDispatchEvent(*m_pOwner, *this, *event))
        return true;
    return QWindow::event(event);
}
