/*
 * Takes the window's context when built and releases it when destroyed.
 */
#include "platform/ui/CClientDC.h"

CClientDC::CClientDC(CWnd* pWnd)
{
    m_hDC = AfxGetWindowDC(pWnd);
}

CClientDC::~CClientDC()
{
    AfxReleaseWindowDC(m_hDC);
}
