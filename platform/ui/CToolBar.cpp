/*
 * Creates a QToolBar widget, then fills it from the toolbar resource with one action per id, each
 * button given a glyph cut from the shared bitmap. Every item, separators included, is kept in
 * m_items in order, and OnUpdateCmdUI drives each action's state through CCmdUI. A triggered
 * button sends WM_COMMAND with its id to the toolbar's parent window.
 */
#include "platform/ui/CToolBar.h"

#include "platform/ui/AfxQt.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CFlyByFilter.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"

#include <QAction>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD /*dwCtrlStyle: Qt's toolbar buttons are flat*/, DWORD dwStyle,
                        CRect /*rcBorders*/, UINT nID)
{
    m_dwBarStyle = dwStyle;
    return CWnd::CreateEx(0, nullptr, nullptr, dwStyle | WS_CHILD, CRect(), pParentWnd, nID);
}

QWidget* CToolBar::CreateWidget(const CREATESTRUCT& cs)
{
    auto* bar = new QToolBar(cs.pParent ? cs.pParent->GetWidget() : nullptr);
    // The object name carries the control id: id 100 gives "AfxToolBar100".
    bar->setObjectName(QStringLiteral("AfxToolBar%1").arg(cs.nMenu));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Docked at the edge it was created for until docking is enabled.
    bar->setMovable((m_dwBarStyle & CBRS_GRIPPER) != 0);
    bar->setFloatable(false);
    return bar;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    const CResourceSet& resources = AfxGetResourceHandle();
    const CToolBarResource* toolBar = resources.FindToolBar(nIDResource);
    const CBitmapResource* bitmap = resources.FindBitmap(nIDResource);
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    // Fails with nothing added when the resource, its bitmap or the widget is missing.
    if (!toolBar || !bitmap || !bar)
        return FALSE;
    bar->setIconSize(QSize(toolBar->buttonWidth, toolBar->buttonHeight));
    // The handlers look the window up through this pointer, which turns null once the widget is
    // gone.
    QPointer<QToolBar> guard = bar;
    // Only buttons count glyphs, and separators take no slice: in button, separator, button,
    // button, the last uses glyph 2 at x = 2 * buttonWidth.
    int glyph = 0;
    for (UINT nID : toolBar->items) {
        if (nID == ID_SEPARATOR) {
            m_items.push_back({nID, bar->addSeparator()});
            continue;
        }
        const QImage image = AfxBitmapImage(*bitmap, glyph * toolBar->buttonWidth, toolBar->buttonWidth, true);
        ++glyph;
        auto* action = bar->addAction(QIcon(QPixmap::fromImage(image)), QString());
        action->setData(nID);
        const CCommandStrings strings = resources.FindCommandStrings(nID);
        // The tooltip needs CBRS_TOOLTIPS and a non-empty string; the accessible name below is set
        // either way.
        if ((m_dwBarStyle & CBRS_TOOLTIPS) && !strings.tooltip.empty())
            action->setToolTip(AfxToQString(CString(strings.tooltip)));
        // A screen reader names a button by its tooltip and describes it by its prompt.
        QWidget* button = bar->widgetForAction(action);
        button->setAccessibleName(AfxToQString(CString(strings.tooltip)));
        button->setAccessibleDescription(AfxToQString(CString(strings.prompt)));
        QObject::connect(action, &QAction::triggered, bar, [guard, nID] {
            CWnd* self = CWnd::FromWidget(guard);
            if (self && self->GetParent())
                self->GetParent()->SendMessage(WM_COMMAND, nID);
        });
        // With CBRS_FLYBY the button gets a filter, parented to it, that carries its id.
        if (m_dwBarStyle & CBRS_FLYBY)
            button->installEventFilter(new CFlyByFilter(nID, button));
        m_items.push_back({nID, action});
    }
    return TRUE;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    // Any index out of range reads as a separator.
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<std::size_t>(nIndex)].nID : ID_SEPARATOR;
}

QAction* CToolBar::GetItemAction(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<std::size_t>(nIndex)].pAction : nullptr;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (const Item& item : m_items) {
        // Separators carry no command state.
        if (item.nID == ID_SEPARATOR)
            continue;
        CCmdUI state(item.nID, item.pAction);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
