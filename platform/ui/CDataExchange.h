#pragma once
// Data exchange between a dialog's members and its controls.

#include "platform/core/CString.h"

class CDialog;

class CDataExchange
{
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CDialog* m_pDlgWnd;
};

// The text of control nIDC.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// The position of trackbar nIDC.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
