#pragma once
// The device context of a window's client area, held for the object's life. m_hDC is null
// when the window has no drawing surface.

#include "platform/ui/CDC.h"

class CWnd;

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
};
