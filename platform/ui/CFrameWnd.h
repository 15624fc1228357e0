#pragma once
// A main frame window: a QMainWindow with the menu, accelerators and default title of one
// resource id, control bars docked at its edges and the child with id AFX_IDW_PANE_FIRST
// filling the rest. It deletes itself once its window is gone.

#include "platform/core/CString.h"
#include "platform/ui/CWnd.h"

class CControlBar;

class CFrameWnd : public CWnd
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Reads string nIDResource as the default title, creates the window (PreCreateWindow,
    // OnCreate) at the system's default place and size with menu nIDResource, then loads
    // accelerator table nIDResource. On failure the object has already deleted itself.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The frame's own map chain, then the application object.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar at the edge its style names.
    void DockControlBar(CControlBar* pBar);
    // The status bar's message pane shows the prompt of command nID (the part of its string
    // before the line break; AFX_IDS_IDLEMESSAGE gives the idle text).
    void SetMessageText(UINT nID);
    void SetMessageText(LPCTSTR lpszText);

    void OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu) override;
    void OnIdleUpdateCmdUI() override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg BOOL OnBarCheck(UINT nID);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* pCmdUI);

    void PostNcDestroy() override;
    QWidget* CreateWidget(const CREATESTRUCT& cs) override;
    void PlaceChild(CWnd& child, const CREATESTRUCT& cs) override;
    BOOL LoadAccelTable(UINT nIDResource);

    CString m_strTitle;
    DWORD m_dwDockStyle = 0;

    DECLARE_MESSAGE_MAP()

private:
    CControlBar* GetControlBar(UINT nID) const;
};
