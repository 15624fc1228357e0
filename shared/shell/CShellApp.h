#pragma once
// The application part that both programs share: the start-up and the About command. Each
// program's application class derives from it, names its resources and version, and starts
// its own CMainFrame.

#include "platform/ui/CWinApp.h"

class CShellFrame;

class CShellApp : public CWinApp
{
public:
    // A file named on the command line loads as Load would load it; a refused file has been
    // told of by the reader, and the program goes on without it.
    BOOL OpenDocumentFile(LPCTSTR lpszFileName) override;
    // --help and --version print and end with 0; a command line the programs do not take prints
    // why and the usage and ends with 2.
    BOOL ProcessConsoleCommand(const CCommandLineInfo& rCmdInfo, int& nExitCode) override;

protected:
    // lpszDescription: one sentence on what the program does.
    CShellApp(const CResourceSet& (*pfnResources)(), LPCTSTR lpszVersion, LPCTSTR lpszDescription);

    // The start-up both programs run; pfnNewFrame allocates the program's frame, null when
    // there is no memory for it. Once the window shows, a file named on the command line loads.
    BOOL InitShell(CShellFrame* (*pfnNewFrame)());

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()

private:
    LPCTSTR m_pszAppDescription;
};
