#pragma once
// The noise level dialog on template IDD_CORRUPTION: a slider from 0 to 100 per cent and a
// read-only edit that shows its position as text while it moves.

#include "platform/core/CString.h"
#include "platform/ui/CDialog.h"

class CCorruptionDlg : public CDialog
{
public:
    CCorruptionDlg(int nLevel, CWnd* pParent);
    ~CCorruptionDlg() override;

    CString m_strLevel;  // the edit's text: the level with "%d%%"
    int m_nLevel;        // the slider position, in per cent

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

    DECLARE_MESSAGE_MAP()
};
