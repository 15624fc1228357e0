/*
 * Pushes Qt's wait cursor and flushes the display on construction, and pops it on destruction only
 * if one was pushed.
 */
#include "platform/ui/CWaitCursor.h"

#include "platform/ui/AfxDisplay.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor()
{
    if (!qGuiApp)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    AfxFlushDisplay();
    m_bShown = true;
}

CWaitCursor::~CWaitCursor()
{
    if (m_bShown)
        QGuiApplication::restoreOverrideCursor();
}
