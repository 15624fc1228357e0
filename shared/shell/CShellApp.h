#pragma once
// The application part that both programs share: the start-up and the About command. Each
// program's application class derives from it, names its resources and version, and starts
// its own CMainFrame.

#include "platform/ui/CWinApp.h"

class CShellFrame;

class CShellApp : public CWinApp
{
protected:
    CShellApp(const CResourceSet& (*pfnResources)(), LPCTSTR lpszVersion);

    // The start-up both programs run; pfnNewFrame allocates the program's frame, null when
    // there is no memory for it.
    BOOL InitShell(CShellFrame* (*pfnNewFrame)());

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};
