/*
 * Passes events of the owner's own widget to AfxDispatchEvent until Detach clears the owner.
 */
#include "platform/ui/CWndEventFilter.h"

#include "platform/ui/AfxEventMessages.h"
#include "platform/ui/CWnd.h"

#include <QWidget>

bool CWndEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pOwner || watched != m_pOwner->GetWidget())
        return false;
    return AfxDispatchEvent(*m_pOwner, *watched, *event);
}
