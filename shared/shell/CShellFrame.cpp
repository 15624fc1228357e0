#include "shared/shell/CShellFrame.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CWinApp.h"
#include "shared/shell/Resource.h"

BEGIN_MESSAGE_MAP(CShellFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_COMMAND(ID_SET_BACKGROUND, &CShellFrame::OnSetBackground)
    ON_COMMAND(ID_FILE_SAVE, &CShellFrame::OnFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CShellFrame::OnUpdateFileSave)
END_MESSAGE_MAP()

CShellFrame::CShellFrame(LPCTSTR lpszPrefix, LPCTSTR lpszSaveSuffix)
    : m_strPrefix(lpszPrefix), m_strSaveSuffix(lpszSaveSuffix)
{
}

CShellFrame::~CShellFrame() = default;

BOOL CShellFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The view has the sunken edge; the frame has none of its own.
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = AfxRegisterWndClass(0);
    return TRUE;
}

int CShellFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    if (!m_wndView.Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST, nullptr))
        return -1;

    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
        return -1;
    if (!m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;

    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR))
        return -1;
    static const UINT indicators[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.SetIndicators(indicators, 1))
        return -1;

    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);

    m_wndView.m_pImage = &ShownImage();

    // A missing icon leaves the window without one.
    SetIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME), TRUE);

    UpdateTitle();
    return 0;
}

void CShellFrame::UpdateTitle()
{
    CString title = m_strPrefix;
    if (!m_strFileTitle.IsEmpty()) {
        title += u" : ";
        title += m_strFileTitle;
    }
    SetWindowText(title);
}

void CShellFrame::OnSetFocus(CWnd*)
{
    m_wndView.SetFocus();
}

BOOL CShellFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_wndView.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CShellFrame::OnSetBackground()
{
    // The colour dialog comes with the frame's commands.
}

void CShellFrame::OnFileSave()
{
    // The save dialog comes with the frame's commands.
}

void CShellFrame::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(ShownImage().m_pData != nullptr);
}
