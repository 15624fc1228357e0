#pragma once
// The open and save file dialogs. The question goes to the modal presenter.

#include "platform/core/CString.h"
#include "platform/ui/AfxMsg.h"
#include "platform/ui/CModalPresenter.h"

class CWnd;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The dialog's settings that callers may change before DoModal.
struct OPENFILENAME
{
    LPCTSTR lpstrInitialDir = nullptr;  // the folder to start in; null: the working folder
};

// A file's name without its folder and its last extension: my.photo.bmp gives my.photo.
CString AfxGetFileTitle(LPCTSTR lpszPathName);

class CFileDialog
{
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK when a file was chosen, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strPathName; }
    // The chosen name without its folder.
    CString GetFileName() const;
    // The chosen name without its folder and its last extension: my.photo.bmp gives my.photo.
    CString GetFileTitle() const;

    const CFileDialogRequest& GetRequest() const { return m_request; }

    OPENFILENAME m_ofn;

private:
    CFileDialogRequest m_request;
    CString m_strPathName;
};
