#pragma once
// A toolbar from a toolbar resource and its 16-colour bitmap: flat buttons with a gripper,
// tooltips and status-bar prompts from the string table, dockable and floatable.

#include "platform/ui/CControlBar.h"

#include <vector>

class QAction;

class CToolBar : public CControlBar
{
public:
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID);
    BOOL LoadToolBar(UINT nIDResource);

    // Items left to right, separators included (their id is ID_SEPARATOR).
    int GetCount() const { return static_cast<int>(m_items.size()); }
    UINT GetItemID(int nIndex) const;
    QAction* GetItemAction(int nIndex) const;

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs) override;

private:
    struct Item
    {
        UINT nID;
        QAction* pAction;  // owned by the toolbar widget
    };
    std::vector<Item> m_items;
};
