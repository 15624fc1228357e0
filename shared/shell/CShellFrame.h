#pragma once
// The main frame's part that both programs share: title prefix and file title, status bar,
// toolbar and view, their creation, the title, the focus, command routing and the commands
// common to both. Each program's CMainFrame derives from it with its own images, the image
// the view shows, its own commands and a message map chained to this one.

#include "platform/core/CString.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CToolBar.h"
#include "shared/image/RgbaImage.h"
#include "shared/shell/CChildView.h"

class CShellFrame : public CFrameWnd
{
public:
    ~CShellFrame() override;

    CString m_strPrefix;     // fixed first part of the window title
    CString m_strFileTitle;  // title of the loaded file; empty until the first load

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The view first, then the frame's map, the frame base and the application.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The prefix, and " : " with the file title once a file is loaded.
    void UpdateTitle();

    // The image that the view shows and Save writes.
    virtual CRgbaImage& ShownImage() = 0;
    // The picture as it was loaded, which the view shows while backslash is held.
    virtual const CRgbaImage& OriginalImage() = 0;
    // Loads the file as Load does once its dialog has given the path and the file title, from
    // the command line or a drop as well (title: AfxGetFileTitle of the path): the reader's
    // messages on refusal, the same title and state afterwards. A refused file changes nothing.
    void LoadFile(LPCTSTR lpszPathName, LPCTSTR lpszFileTitle);

    // The bars and the view, for the program's own part and for tests.
    CStatusBar& StatusBar() { return m_wndStatusBar; }
    CToolBar& ToolBar() { return m_wndToolBar; }
    CChildView& View() { return m_wndView; }

protected:
    // lpszSaveSuffix follows the file title in the name that Save offers.
    CShellFrame(LPCTSTR lpszPrefix, LPCTSTR lpszSaveSuffix);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnFileLoad();
    afx_msg void OnSetBackground();
    afx_msg void OnFileSave();
    afx_msg void OnUpdateFileSave(CCmdUI* pCmdUI);
    // The first BMP file of those dropped loads; anything else dropped is ignored.
    afx_msg void OnDropFiles(HDROP hDropInfo);

    // The image a load reads the file into.
    virtual CRgbaImage& LoadedImage() = 0;
    // What the program adds once a file is read, before the title and the drawing.
    virtual void OnFileRead() = 0;

    // The reader into `image`. True once the file is read: m_strFileTitle becomes
    // lpszFileTitle, the dialogs start in its folder, and the view shows the new picture from
    // its first placement. A refused file changes nothing else (the reader has said why).
    BOOL ReadFile(CRgbaImage& image, LPCTSTR lpszPathName, LPCTSTR lpszFileTitle);

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CChildView m_wndView;
    CString m_strSaveSuffix;
    CString m_strFolder;  // of the last file loaded: where Load and Save start; empty until then

    DECLARE_MESSAGE_MAP()
};
