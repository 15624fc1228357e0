#pragma once
// The control that sent a WM_HSCROLL, as the handlers receive it.

#include "platform/ui/CWnd.h"

class CScrollBar : public CWnd
{
public:
    explicit CScrollBar(int nID = 0) : m_nControlID(nID) {}
    int GetControlID() const { return m_nControlID; }

private:
    int m_nControlID;
};
