#pragma once
// Creation records, handles and constants of the platform's window API that the programs and
// the layer's classes share.

#include "platform/core/WinTypes.h"
#include "platform/ui/AfxRes.h"

class CWnd;

using LPTSTR = char16_t*;

// Handles are opaque: the layer defines what stands behind them.
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

struct CREATESTRUCT
{
    UINT nMenu;           // the menu resource of a frame, or the child id of a child window
    CWnd* pParent;
    int cy;
    int cx;
    int y;
    int x;
    DWORD style;
    LPCTSTR lpszName;
    LPCTSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CCreateContext;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// A position or size the platform chooses.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Stock cursors (LoadCursor with a null instance), and the open and closed hands that Linux
// desktops show over something that can be dragged, which the layer adds.
constexpr LPCTSTR IDC_ARROW = u"#32512";
constexpr LPCTSTR AFX_IDC_OPENHAND = u"#AfxOpenHand";
constexpr LPCTSTR AFX_IDC_CLOSEDHAND = u"#AfxClosedHand";

// TrackPopupMenu flag: the right button may choose an item too (Qt's popups always allow it).
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

// Control-bar styles.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | 0x0800;      // aligned top, with the border below
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | 0x0200;  // aligned bottom, with the border above
constexpr DWORD TBSTYLE_FLAT = 0x0800;

// Common controls.
struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
// Every control class the layer offers is always there; kept for the programs' start-up.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
