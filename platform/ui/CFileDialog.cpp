/*
 * Copies the constructor's settings into a request for the modal presenter, adds the start folder
 * at DoModal and keeps the chosen path; AfxGetFileTitle derives a bare name from any path.
 */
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
    // m_ofn is read only here, so a start folder set between construction and DoModal still takes
    // effect.
    m_request.strInitialDir = m_ofn.lpstrInitialDir;
    CString path;
    const int result = presenter->ShowFileDialog(m_request, path);
    // An empty path also counts as cancel, and m_strPathName then keeps its earlier value.
    if (result != IDOK || path.IsEmpty())
        return IDCANCEL;
    m_strPathName = path;
    return IDOK;
}

CString AfxGetFileTitle(LPCTSTR lpszPathName)
{
    const std::u16string_view path = lpszPathName ? lpszPathName : u"";
    // Only '/' separates folders, so "/a/b.c" leaves "b.c".
    const std::size_t slash = path.find_last_of(u'/');
    const std::u16string_view name = path.substr(slash == std::u16string_view::npos ? 0 : slash + 1);
    const std::size_t dot = name.find_last_of(u'.');
    // An extension has no space, as the shell takes it: "photo.bmp copy" has none.
    if (dot == std::u16string_view::npos || name.find(u' ', dot) != std::u16string_view::npos)
        return CString(name);
    return CString(name.substr(0, dot));
}
