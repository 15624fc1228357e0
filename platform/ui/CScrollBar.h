#pragma once
// The control that sent a WM_HSCROLL, as the handlers receive it; the programs only pass it on.

#include "platform/ui/CWnd.h"

class CScrollBar : public CWnd
{
};
