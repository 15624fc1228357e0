#include "shared/shell/CShellFrame.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CColorDialog.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShellApi.h"
#include "shared/resources/Resource.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr LPCTSTR kBitmapFilter = u"Bitmap Images (*.bmp)|*.bmp||";

// The absolute folder of a file named absolutely or from the working folder; empty when the
// working folder cannot be had.
CString FolderOf(LPCTSTR lpszPathName)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(CString(lpszPathName).ToUtf8(), error);
    return error ? CString() : CString::FromUtf8(path.parent_path().string());
}

// What the open dialog's filter shows: a name ending in .bmp, in any case.
bool IsBitmapName(const CString& path)
{
    const std::u16string& name = path.Str();
    if (name.size() < 4)
        return false;
    std::u16string suffix = name.substr(name.size() - 4);
    for (char16_t& c : suffix)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return suffix == u".bmp";
}

}  // namespace

BEGIN_MESSAGE_MAP(CShellFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_COMMAND(ID_FILE_LOAD, &CShellFrame::OnFileLoad)
    ON_COMMAND(ID_SET_BACKGROUND, &CShellFrame::OnSetBackground)
    ON_COMMAND(ID_FILE_SAVE, &CShellFrame::OnFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CShellFrame::OnUpdateFileSave)
    ON_WM_DROPFILES()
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
    m_wndView.m_pOriginal = &OriginalImage();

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
    // A screen reader names the view and describes it by the loaded file's title.
    m_wndView.SetAccessibleText(u"Picture", m_strFileTitle);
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

void CShellFrame::OnFileLoad()
{
    // No flags: a typed name of a missing file is accepted, and the reader says that it cannot
    // open it.
    CFileDialog dlg(TRUE, nullptr, nullptr, 0, kBitmapFilter, this);
    if (!m_strFolder.IsEmpty())
        dlg.m_ofn.lpstrInitialDir = m_strFolder;
    if (dlg.DoModal() != IDOK)
        return;
    LoadFile(dlg.GetPathName(), dlg.GetFileTitle());
}

void CShellFrame::LoadFile(LPCTSTR lpszPathName, LPCTSTR lpszFileTitle)
{
    CWaitCursor wait;
    // A refused file leaves the images, the title and the view alone.
    if (!ReadFile(LoadedImage(), lpszPathName, lpszFileTitle))
        return;
    OnFileRead();
    UpdateTitle();
    m_wndView.DrawImage();
}

BOOL CShellFrame::ReadFile(CRgbaImage& image, LPCTSTR lpszPathName, LPCTSTR lpszFileTitle)
{
    if (!image.LoadBmp(lpszPathName))
        return FALSE;
    m_strFileTitle = lpszFileTitle;
    m_strFolder = FolderOf(lpszPathName);
    m_wndView.ResetScroll();
    return TRUE;
}

void CShellFrame::OnDropFiles(HDROP hDropInfo)
{
    const UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::vector<TCHAR> buffer(DragQueryFile(hDropInfo, i, nullptr, 0) + 1);
        DragQueryFile(hDropInfo, i, buffer.data(), static_cast<UINT>(buffer.size()));
        const CString path(buffer.data());
        if (IsBitmapName(path)) {
            LoadFile(path, AfxGetFileTitle(path));
            return;
        }
    }
}

void CShellFrame::OnSetBackground()
{
    CColorDialog dlg(m_wndView.m_crBackground, CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_wndView.m_crBackground = dlg.GetColor();
    m_wndView.DrawImage();
}

void CShellFrame::OnFileSave()
{
    CFileDialog dlg(FALSE, u"bmp", m_strFileTitle + m_strSaveSuffix, OFN_OVERWRITEPROMPT, kBitmapFilter, this);
    if (!m_strFolder.IsEmpty())
        dlg.m_ofn.lpstrInitialDir = m_strFolder;
    if (dlg.DoModal() != IDOK)
        return;
    // The writer tells the user of a failure itself; nothing else changes either way.
    CWaitCursor wait;
    ShownImage().SaveBmp(dlg.GetPathName());
}

void CShellFrame::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(ShownImage().m_pData != nullptr);
}
