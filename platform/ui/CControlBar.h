#pragma once
// A bar along an edge of a frame: the toolbar or the status bar.

#include "platform/ui/CWnd.h"

class CFrameWnd;

class CControlBar : public CWnd
{
public:
    // Lets a toolbar be dragged to the edges in dwDockStyle (CBRS_ALIGN_*) and floated.
    void EnableDocking(DWORD dwDockStyle);
    // Shown unless hidden by its own command (independent of the frame being on screen).
    BOOL IsVisible() const;
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    // Brings the states of the bar's items up to date from pTarget's handlers.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);

protected:
    DWORD m_dwBarStyle = 0;
};
