/*
 * Connects the shared shell to each program. The constructor keeps the program's resource
 * function, version and description. ProcessConsoleCommand answers help, version and usage errors
 * as text. InitShell builds the main frame through the program's factory, loads it from
 * IDR_MAINFRAME and then hands the parsed command line to ProcessShellCommand. OpenDocumentFile
 * passes a file name on to that frame.
 */
#include "shared/shell/CShellApp.h"

#include "platform/ui/CCommandLineInfo.h"
#include "platform/ui/CFileDialog.h"
#include "shared/resources/Resource.h"
#include "shared/shell/CAboutDlg.h"
#include "shared/shell/CShellFrame.h"

#include <cstdio>
#include <string>

BEGIN_MESSAGE_MAP(CShellApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CShellApp::OnAppAbout)
END_MESSAGE_MAP()

CShellApp::CShellApp(const CResourceSet& (*pfnResources)(), LPCTSTR lpszVersion, LPCTSTR lpszDescription)
{
    // The program passes its own resource function, so the shared shell names no program's
    // resources.
    AfxSetResourceHandle(pfnResources);
    m_pszAppVersion = lpszVersion;
    m_pszAppDescription = lpszDescription;
}

BOOL CShellApp::ProcessConsoleCommand(const CCommandLineInfo& rCmdInfo, int& nExitCode)
{
    // An empty name when no executable name is known, so printf never receives a null pointer.
    const std::string name = CString(m_pszExeName ? m_pszExeName : u"").ToUtf8();
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::AppHelp:
        std::printf("Usage: %s [FILE]\n", name.c_str());
        if (m_pszAppDescription)
            std::printf("%s\n", CString(m_pszAppDescription).ToUtf8().c_str());
        std::printf("\n"
                    "  FILE       a picture to open at start\n"
                    "  --help     show this help and exit\n"
                    "  --version  show the version and exit\n");
        nExitCode = 0;
        return TRUE;
    case CCommandLineInfo::AppVersion:
        std::printf("%s %s\n", name.c_str(), m_pszAppVersion ? CString(m_pszAppVersion).ToUtf8().c_str() : "");
        nExitCode = 0;
        return TRUE;
    case CCommandLineInfo::AppUsageError:
        std::fprintf(stderr, "%s: %s\nUsage: %s [--help] [--version] [FILE]\n", name.c_str(),
                     rCmdInfo.m_strError.c_str(), name.c_str());
        // A bad command line exits with 2 and reports on stderr; help and version exit with 0.
        nExitCode = 2;
        return TRUE;
    default:
        // FALSE when nothing was printed, with nExitCode left unchanged.
        return FALSE;
    }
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
    // A factory that returns null stops the program from starting.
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
    ProcessShellCommand(m_cmdInfo);
    return TRUE;
}

BOOL CShellApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    // Before the main window is set, or if it is not a CShellFrame, no file opens and FALSE is
    // returned.
    auto* frame = dynamic_cast<CShellFrame*>(m_pMainWnd);
    if (!frame)
        return FALSE;
    // TRUE whatever LoadFile makes of the file, since its result is not checked.
    frame->LoadFile(lpszFileName, AfxGetFileTitle(lpszFileName));
    return TRUE;
}

void CShellApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    // Returns once the box is closed.
    aboutDlg.DoModal();
}
