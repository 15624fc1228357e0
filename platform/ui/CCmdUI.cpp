/*
 * Records an update handler's answer, and passes it to the item's action when there is one.
 */
#include "platform/ui/CCmdUI.h"

#include "platform/ui/CCmdTarget.h"

#include <QAction>

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
    if (m_pAction)
        m_pAction->setEnabled(bOn != FALSE);
}

void CCmdUI::SetCheck(int nCheck)
{
    // With no action there is nothing to show a check on, so the call does nothing.
    if (!m_pAction)
        return;
    m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // Reset so that only an Enable made during this update counts as an answer.
    m_bEnableChanged = FALSE;
    const BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled || !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // If no handler set a state, a command with no handler and bDisableIfNoHndler TRUE ends
        // disabled.
        const BOOL hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info);
        if (!m_bEnableChanged)
            Enable(hasHandler || !bDisableIfNoHndler);
    }
    return m_bEnabled;
}
