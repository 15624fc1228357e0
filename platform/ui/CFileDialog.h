#pragma once
// The open and save file dialogs. The question goes to the modal presenter.

#include "platform/core/CString.h"
#include "platform/ui/AfxMsg.h"
#include "platform/ui/CModalPresenter.h"

class CWnd;

// The one flag the programs give: Save asks before it replaces a file.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;

// The dialog's settings that callers may change before DoModal.
struct OPENFILENAME
{
    LPCTSTR lpstrInitialDir = nullptr;  // the folder to start in; null: the working folder
};

// A file's name without its folder and its last extension (which has no space): my.photo.bmp
// gives my.photo, photo.bmp copy stays whole.
CString AfxGetFileTitle(LPCTSTR lpszPathName);

class CFileDialog
{
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                CWnd* pParentWnd = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    CString GetPathName() const { return m_strPathName; }
    // The chosen name without its folder and its last extension, as AfxGetFileTitle gives it.
    CString GetFileTitle() const { return AfxGetFileTitle(m_strPathName); }

    OPENFILENAME m_ofn;

private:
    CFileDialogRequest m_request;
    CString m_strPathName;
};
