#pragma once
// The application object: exactly one per program, a global constructed during static
// initialisation. The layer's entry takes its name from the string table, runs InitInstance
// and then the message loop until the main window is destroyed.

#include "platform/core/CString.h"
#include "platform/ui/AfxResource.h"
#include "platform/ui/AfxWinDefs.h"
#include "platform/ui/CCmdTarget.h"
#include "platform/ui/CCommandLineInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CWnd;

class CWinApp : public CCmdTarget
{
public:
    CWinApp();
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // The version the build gives the program (Linux has no version resource).
    LPCTSTR m_pszAppVersion = nullptr;
    // The name the program was started by, without its folder (the application's name when
    // the system gave none).
    LPCTSTR m_pszExeName = nullptr;
    // The arguments after the program's name, bytes as the system gave them.
    std::vector<std::string> m_arguments;
    // The command line, parsed once from m_arguments before anything starts.
    CCommandLineInfo m_cmdInfo;

    // False ends the program at once.
    virtual BOOL InitInstance();
    int Run();
    int ExitInstance();
    // Called whenever the message loop runs out of messages: brings the command states of the
    // bars up to date.
    void OnIdle();

    // Hands every argument to rCmdInfo.ParseParam.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Answers what the command line asks that needs no window (help, version, a command line
    // the program does not take) on the terminal, before the toolkit starts: TRUE, with the
    // status to end with, when it was such a command. The default answers nothing.
    virtual BOOL ProcessConsoleCommand(const CCommandLineInfo& rCmdInfo, int& nExitCode);
    // Does what the command line asks of a running program: FileOpen opens the file. FALSE when
    // nothing took the file.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // Opens a file named on the command line; the programs decide what that means. FALSE when
    // nothing took it (the default takes nothing).
    virtual BOOL OpenDocumentFile(LPCTSTR lpszFileName);

    // The program's icon nIDResource; the application keeps it. Null when there is none.
    HICON LoadIcon(UINT nIDResource);
    // Only names where profile settings would be kept; nothing is ever stored.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);

protected:
    afx_msg void OnAppExit();

    DECLARE_MESSAGE_MAP()

private:
    friend BOOL AfxWinInit();
    friend int AfxWinMain(int argc, char* argv[]);

    CString m_strAppName;
    CString m_strExeName;
    CString m_strRegistryKey;
    std::map<UINT, std::unique_ptr<HICON__>> m_icons;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The program's resources, which the layer loads from by resource id. Given as the function
// that returns them, so that an application object constructed during static initialisation
// does not read resource data that may not be constructed yet.
void AfxSetResourceHandle(const CResourceSet& (*pfnResources)());
const CResourceSet& AfxGetResourceHandle();
// String nID of the program's string table; empty when there is none.
CString AfxLoadString(UINT nID);

// Prepares the application object once a QApplication exists: its name (string
// AFX_IDS_APP_TITLE unless given), version, the real modal presenter, idle processing.
BOOL AfxWinInit();
// The program's entry, called by its main. Parses the command line into m_cmdInfo and lets
// the application answer what needs no display (ProcessConsoleCommand). A program that cannot
// start (no display, no main window) says why in one line on stderr and ends with 1.
// Otherwise the message loop's result.
int AfxWinMain(int argc, char* argv[]);

// A window class with no background brush; nothing erases windows of the layer.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
HCURSOR LoadCursor(void* hInstance, LPCTSTR lpCursorName);
