#pragma once
// A modal dialog built from a dialog template in dialog units, converted to pixels with the
// real metrics of the font used in place of the template's font. Controls: push buttons,
// group boxes, edits, statics (text or icon) and trackbars ("msctls_trackbar32": a slider
// 0..100 with ticks below that sends WM_HSCROLL for every change of position by mouse or
// keyboard and when tracking ends).

#include "platform/core/CString.h"
#include "platform/ui/CWnd.h"

#include <vector>

class CDataExchange;

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog until EndDialog; its result, or -1 when it could not be created.
    INT_PTR DoModal();
    // Members to controls; the focus then goes to the first tab stop.
    BOOL OnInitDialog();
    void EndDialog(int nResult);
    // TRUE: controls to members; FALSE: members to controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // The controls, by id, for the data exchange.
    CString GetDlgItemText(int nID) const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetSliderPos(int nID) const;
    // Moves the thumb without a WM_HSCROLL, as TBM_SETPOS does.
    void SetSliderPos(int nID, int nPos);

    // The standard conversion from dialog units to pixels with the base units of a font
    // (average character width, character height), rounded as the platform rounds.
    static CRect DialogUnitsToPixels(const RECT& rect, int baseUnitX, int baseUnitY);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    void OnOK();
    void OnCancel();
    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    struct Control
    {
        int nID;
        QWidget* pWidget;  // owned by the dialog widget
    };
    QWidget* FindControl(int nID) const;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::vector<Control> m_controls;
    INT_PTR m_nModalResult = -1;
};
