/*
 * Maps dock styles onto a Qt toolbar, and reads visibility from the bar's widget.
 */
#include "platform/ui/CControlBar.h"

#include <QToolBar>

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    // A bar whose widget is not a QToolBar ignores the call.
    if (!bar)
        return;
    Qt::ToolBarAreas areas;
    if (dwDockStyle & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (dwDockStyle & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    bar->setAllowedAreas(areas);
    // With no edge allowed, as with a style of 0, the bar can neither move nor float.
    bar->setMovable(areas != Qt::NoToolBarArea);
    bar->setFloatable(areas != Qt::NoToolBarArea);
}

BOOL CControlBar::IsVisible() const
{
    return GetWidget() && !GetWidget()->isHidden();
}

// The base bar has no items to update.
void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
}
