/*
 * Each exchange function copies one value between a dialog member and its control, in the
 * direction m_bSaveAndValidate sets.
 */
#include "platform/ui/CDataExchange.h"

#include "platform/ui/CDialog.h"

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(nIDC);
    else
        pDX->m_pDlgWnd->SetDlgItemText(nIDC, value);
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetSliderPos(nIDC);
    else
        pDX->m_pDlgWnd->SetSliderPos(nIDC, value);
}
