#include "platform/ui/CFlyByFilter.h"

#include "platform/ui/CFrameWnd.h"

#include <QEvent>
#include <QWidget>

bool CFlyByFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    // The bar's frame: the window it is docked in, or its owner while it floats.
    CWnd* bar = CWnd::FromWidget(static_cast<QWidget*>(watched));
    auto* frame = bar ? dynamic_cast<CFrameWnd*>(bar->GetParent()) : nullptr;
    if (frame)
        frame->SetMessageText(event->type() == QEvent::Enter ? m_nID : AFX_IDS_IDLEMESSAGE);
    return false;
}
