#pragma once
// What the program's command line asks for: CWinApp::ParseCommandLine hands each argument to
// ParseParam. On Linux: an optional FILE to open, --help, --version; `--` ends the options.

#include "platform/core/CString.h"

#include <string>

class CCommandLineInfo
{
public:
    enum
    {
        FileNothing = -1,  // start without a file
        FileOpen = 1,      // open m_strFileName
        AppHelp,           // print the help and end
        AppVersion,        // print the version and end
        AppUsageError,     // print m_strError and the usage line and end with status 2
    } m_nShellCommand = FileNothing;

    CString m_strFileName;
    std::string m_strError;

    // One argument, bytes as the system gave them. bFlag: it is an option (it begins with "-"
    // and no "--" came before it).
    void ParseParam(const char* pszParam, BOOL bFlag);
};
