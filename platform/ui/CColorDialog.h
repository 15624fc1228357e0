#pragma once
// The colour dialog. The question goes to the modal presenter.

#include "platform/core/WinTypes.h"
#include "platform/ui/AfxMsg.h"

class CWnd;

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

class CColorDialog
{
public:
    CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd);

    // IDOK when a colour was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
    DWORD m_dwFlags;
};
