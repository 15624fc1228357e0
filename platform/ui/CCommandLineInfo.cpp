#include "platform/ui/CCommandLineInfo.h"

#include <string_view>

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag)
{
    // The first mistake is the one told; help and version win over anything after them.
    if (m_nShellCommand == AppUsageError || m_nShellCommand == AppHelp || m_nShellCommand == AppVersion)
        return;
    const std::string_view param(pszParam);
    if (bFlag) {
        if (param == "--help" || param == "-h") {
            m_nShellCommand = AppHelp;
        } else if (param == "--version") {
            m_nShellCommand = AppVersion;
        } else {
            m_nShellCommand = AppUsageError;
            m_strError = "unknown option '" + std::string(param) + "'";
        }
        return;
    }
    if (m_nShellCommand == FileOpen) {
        m_nShellCommand = AppUsageError;
        m_strError = "more than one file given";
        return;
    }
    // The name's bytes as they are: a name that is not UTF-8 still opens.
    m_strFileName = CString::FromUtf8(param);
    m_nShellCommand = FileOpen;
}
