#pragma once
// A command-state query for one user-interface item (a menu item, a toolbar button, or
// nothing when the layer only asks whether a command may run). Update handlers call Enable
// and SetCheck; the layer applies the answer to the item.

#include "platform/core/WinTypes.h"

class CCmdTarget;
class QAction;

class CCmdUI
{
public:
    explicit CCmdUI(UINT nID, QAction* pAction = nullptr) : m_nID(nID), m_pAction(pAction) {}
    CCmdUI(const CCmdUI&) = delete;
    CCmdUI& operator=(const CCmdUI&) = delete;

    UINT m_nID;

    void Enable(BOOL bOn = TRUE);
    void SetCheck(int nCheck = 1);

    // Asks pTarget's routing for the state. When no state handler answers, an item whose
    // command has no handler at all is disabled if bDisableIfNoHndler. Returns the final state.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

private:
    QAction* m_pAction;
    BOOL m_bEnabled = TRUE;
    BOOL m_bEnableChanged = FALSE;
};
