#include "platform/ui/CFileDialog.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* /*pParentWnd: the main window owns every dialog*/)
{
    m_request.bOpenFileDialog = bOpenFileDialog;
    m_request.strDefExt = lpszDefExt;
    m_request.strFileName = lpszFileName;
    m_request.dwFlags = dwFlags;
    m_request.strFilter = lpszFilter;
}

INT_PTR CFileDialog::DoModal()
{
    CModalPresenter* presenter = AfxGetModalPresenter();
    if (!presenter)
        return IDCANCEL;
    CString path;
    const int result = presenter->ShowFileDialog(m_request, path);
    if (result != IDOK || path.IsEmpty())
        return IDCANCEL;
    m_strPathName = path;
    return IDOK;
}

CString CFileDialog::GetFileName() const
{
    const std::u16string& path = m_strPathName.Str();
    const std::size_t slash = path.find_last_of(u'/');
    return CString(std::u16string_view(path).substr(slash == std::u16string::npos ? 0 : slash + 1));
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const std::size_t dot = name.Str().find_last_of(u'.');
    return dot == std::u16string::npos ? name : CString(std::u16string_view(name.Str()).substr(0, dot));
}
