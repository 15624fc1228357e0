#pragma once
// The application object: exactly one per program, a global constructed during static
// initialisation. The layer's entry takes its name from the string table, runs InitInstance
// and then the message loop until the main window is destroyed.

#include "platform/core/CString.h"
#include "platform/ui/AfxResource.h"
#include "platform/ui/AfxWinDefs.h"
#include "platform/ui/CCmdTarget.h"

#include <map>
#include <memory>

class CWnd;

class CWinApp : public CCmdTarget
{
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // The version the build gives the program (Linux has no version resource).
    LPCTSTR m_pszAppVersion = nullptr;

    // False ends the program at once.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Called whenever the message loop runs out of messages: command states of the bars.
    virtual BOOL OnIdle(LONG lCount);

    // The program's icon nIDResource; the application keeps it. Null when there is none.
    HICON LoadIcon(UINT nIDResource);
    // Only names where profile settings would be kept; nothing is ever stored.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);

protected:
    afx_msg void OnAppExit();

    DECLARE_MESSAGE_MAP()

private:
    friend BOOL AfxWinInit();

    CString m_strAppName;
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
// The program's entry, called by its main.
int AfxWinMain(int argc, char* argv[]);

// A window class with no background brush; nothing erases windows of the layer.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
HCURSOR LoadCursor(void* hInstance, LPCTSTR lpCursorName);
