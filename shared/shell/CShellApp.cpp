#include "shared/shell/CShellApp.h"

#include "platform/ui/CCommandLineInfo.h"
#include "platform/ui/CFileDialog.h"
#include "shared/resources/Resource.h"
#include "shared/shell/CAboutDlg.h"
#include "shared/shell/CShellFrame.h"

BEGIN_MESSAGE_MAP(CShellApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CShellApp::OnAppAbout)
END_MESSAGE_MAP()

CShellApp::CShellApp(const CResourceSet& (*pfnResources)(), LPCTSTR lpszVersion, LPCTSTR lpszDescription)
{
    AfxSetResourceHandle(pfnResources);
    m_pszAppVersion = lpszVersion;
    m_pszAppDescription = lpszDescription;
}

BOOL CShellApp::InitShell(CShellFrame* (*pfnNewFrame)())
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    SetRegistryKey(u"Local AppWizard-Generated Applications");

    CShellFrame* pFrame = pfnNewFrame();
    if (!pFrame)
        return FALSE;
    // Before the window exists, so that its destruction ends the program.
    m_pMainWnd = pFrame;
    if (!pFrame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr))
        return FALSE;  // the frame has deleted itself, and is no longer the main window
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateWindow();
    pFrame->DragAcceptFiles();

    // A refused file leaves the program running without a picture, as a refused Load does.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    ProcessShellCommand(cmdInfo);
    return TRUE;
}

BOOL CShellApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    auto* frame = dynamic_cast<CShellFrame*>(m_pMainWnd);
    if (!frame)
        return FALSE;
    frame->LoadFile(lpszFileName, AfxGetFileTitle(lpszFileName));
    return TRUE;
}

void CShellApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
