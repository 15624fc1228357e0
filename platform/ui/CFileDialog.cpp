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
    m_request.strInitialDir = m_ofn.lpstrInitialDir;
    CString path;
    const int result = presenter->ShowFileDialog(m_request, path);
    if (result != IDOK || path.IsEmpty())
        return IDCANCEL;
    m_strPathName = path;
    return IDOK;
}

namespace {

std::u16string_view NameOf(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u'/');
    return path.substr(slash == std::u16string_view::npos ? 0 : slash + 1);
}

}  // namespace

CString AfxGetFileTitle(LPCTSTR lpszPathName)
{
    const std::u16string_view name = NameOf(lpszPathName ? lpszPathName : u"");
    return CString(name.substr(0, name.find_last_of(u'.')));
}

CString CFileDialog::GetFileName() const
{
    return CString(NameOf(m_strPathName.Str()));
}

CString CFileDialog::GetFileTitle() const
{
    return AfxGetFileTitle(m_strPathName);
}
