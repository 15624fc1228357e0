#pragma once
// One paint cycle of a window: begun on construction, ended on destruction. Qt has already
// validated the exposed region when the paint message arrives, so the cycle only holds the
// window's device context, as a client DC does.

#include "platform/ui/CClientDC.h"

class CPaintDC : public CClientDC
{
public:
    explicit CPaintDC(CWnd* pWnd) : CClientDC(pWnd) {}
};
