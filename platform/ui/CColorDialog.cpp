/*
 * Keeps the chosen colour only when the modal presenter answers IDOK. With no presenter the dialog
 * cancels at once.
 */
#include "platform/ui/CColorDialog.h"

#include "platform/ui/CModalPresenter.h"

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* /*pParentWnd: the main window owns every dialog*/)
    : m_color(clrInit), m_dwFlags(dwFlags)
{
}

INT_PTR CColorDialog::DoModal()
{
    CModalPresenter* presenter = AfxGetModalPresenter();
    if (!presenter)
        return IDCANCEL;
    COLORREF chosen = m_color;
    if (presenter->ShowColorDialog(m_color, m_dwFlags, chosen) != IDOK)
        return IDCANCEL;
    // On cancel, m_color stays clrInit.
    m_color = chosen;
    return IDOK;
}
