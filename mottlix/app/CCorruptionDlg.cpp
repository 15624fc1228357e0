#include "mottlix/app/CCorruptionDlg.h"

#include "platform/ui/CDataExchange.h"
#include "shared/resources/Resource.h"

BEGIN_MESSAGE_MAP(CCorruptionDlg, CDialog)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CCorruptionDlg::CCorruptionDlg(int nLevel, CWnd* pParent) : CDialog(IDD_CORRUPTION, pParent), m_nLevel(nLevel)
{
    m_strLevel.Format(u"%d%%", m_nLevel);
}

CCorruptionDlg::~CCorruptionDlg() = default;

void CCorruptionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LEVEL_EDIT, m_strLevel);
    DDX_Slider(pDX, IDC_LEVEL_SLIDER, m_nLevel);
}

// Every move of the slider, by mouse or keyboard, and the end of tracking: the edit follows.
void CCorruptionDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    UpdateData(TRUE);
    m_strLevel.Format(u"%d%%", m_nLevel);
    UpdateData(FALSE);
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}
