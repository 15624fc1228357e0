#pragma once
// Message maps: declarative, per class, chained to the base class's map and dispatched by the
// layer. Each entry carries a thunk generated for the handler's exact signature, so a handler
// of the wrong type does not compile and nothing is cast through void*.

#include "platform/core/WinTypes.h"
#include "platform/ui/CPoint.h"

#include <cstdint>

class CCmdTarget;
class CCmdUI;
class CWnd;
class CScrollBar;
struct CREATESTRUCT;
struct HDROP__;
using HDROP = HDROP__*;

using WPARAM = UINT_PTR;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

// The window messages the layer translates from Qt's events, and the two it sends itself.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_DROPFILES = 0x0233;

// Command notification codes: run the command, or ask for its state.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// WM_SIZE type: the window has its size (the only one the layer sends).
constexpr UINT SIZE_RESTORED = 0;

// Mouse message key flags: the buttons and keys held.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// One notch of a mouse wheel.
constexpr short WHEEL_DELTA = 120;

// WM_KEYDOWN flags: the key was already down (the keyboard repeats it).
constexpr UINT KF_REPEAT = 0x4000;

// WM_HSCROLL codes of a trackbar.
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

// One window message with its arguments already unpacked; a handler's result goes to `result`.
struct AFX_MSGARGS
{
    UINT message = 0;
    CREATESTRUCT* pCreate = nullptr;  // WM_CREATE
    UINT nType = 0;                   // WM_SIZE
    int cx = 0;
    int cy = 0;
    UINT nFlags = 0;                  // mouse messages: MK_ flags; WM_KEYDOWN: KF_ flags
    CPoint point;                     // client device pixels; wheels: screen device pixels
    short zDelta = 0;                 // wheels: multiples of WHEEL_DELTA, positive up or right
    UINT nChar = 0;                   // WM_KEYDOWN: the virtual key
    UINT nRepCnt = 0;
    HDROP hDropInfo = nullptr;        // WM_DROPFILES
    CWnd* pOtherWnd = nullptr;        // WM_SETFOCUS
    UINT nSBCode = 0;                 // WM_HSCROLL
    UINT nPos = 0;
    CScrollBar* pScrollBar = nullptr;
    LRESULT result = 0;
};

// Filled by OnCmdMsg when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
};

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;  // a window message, or WM_COMMAND
    int nCode;      // for WM_COMMAND: CN_COMMAND or CN_UPDATE_COMMAND_UI
    UINT nID;       // for WM_COMMAND: the command
    void (*pfnMessage)(CCmdTarget& target, AFX_MSGARGS& args);
    // True when the command was taken; a CN_COMMAND handler of the _EX form may decline.
    BOOL (*pfnCommand)(CCmdTarget& target, UINT nID, CCmdUI* pCmdUI);
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose nMessage is 0
};

// The class a member function belongs to.
template <class>
struct AfxMemberOf;
template <class C, class R, class... A>
struct AfxMemberOf<R (C::*)(A...)>
{
    using type = C;
};
template <auto Fn>
using AfxClassOf = typename AfxMemberOf<decltype(Fn)>::type;

template <auto Fn>
void AfxThunkCreate(CCmdTarget& t, AFX_MSGARGS& a)
{
    a.result = (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.pCreate);
}
template <auto Fn>
void AfxThunkVoid(CCmdTarget& t, AFX_MSGARGS&)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)();
}
template <auto Fn>
void AfxThunkSize(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nType, a.cx, a.cy);
}
template <auto Fn>
void AfxThunkMouse(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nFlags, a.point);
}
template <auto Fn>
void AfxThunkWheel(CCmdTarget& t, AFX_MSGARGS& a)
{
    a.result = (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nFlags, a.zDelta, a.point);
}
template <auto Fn>
void AfxThunkHWheel(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nFlags, a.zDelta, a.point);
}
template <auto Fn>
void AfxThunkKey(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nChar, a.nRepCnt, a.nFlags);
}
template <auto Fn>
void AfxThunkDrop(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.hDropInfo);
}
template <auto Fn>
void AfxThunkFocus(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.pOtherWnd);
}
template <auto Fn>
void AfxThunkScroll(CCmdTarget& t, AFX_MSGARGS& a)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(a.nSBCode, a.nPos, a.pScrollBar);
}
template <auto Fn>
BOOL AfxThunkCommand(CCmdTarget& t, UINT, CCmdUI*)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)();
    return TRUE;
}
template <auto Fn>
BOOL AfxThunkCommandEx(CCmdTarget& t, UINT nID, CCmdUI*)
{
    return (static_cast<AfxClassOf<Fn>&>(t).*Fn)(nID);
}
template <auto Fn>
BOOL AfxThunkUpdate(CCmdTarget& t, UINT, CCmdUI* pCmdUI)
{
    (static_cast<AfxClassOf<Fn>&>(t).*Fn)(pCmdUI);
    return TRUE;
}

#define afx_msg

#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const AFX_MSGMAP* GetThisMessageMap();        \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                             \
    {                                                                           \
        using ThisClass [[maybe_unused]] = theClass;                            \
        using TheBaseClass = baseClass;                                         \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                       \
        {0, 0, 0, nullptr, nullptr}};                                           \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
        return &messageMap;                                                     \
    }

#define ON_WM_CREATE() {WM_CREATE, 0, 0, &AfxThunkCreate<&ThisClass::OnCreate>, nullptr},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, &AfxThunkVoid<&ThisClass::OnDestroy>, nullptr},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &AfxThunkVoid<&ThisClass::OnPaint>, nullptr},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, &AfxThunkVoid<&ThisClass::OnClose>, nullptr},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, &AfxThunkSize<&ThisClass::OnSize>, nullptr},
#define ON_WM_RBUTTONDOWN() {WM_RBUTTONDOWN, 0, 0, &AfxThunkMouse<&ThisClass::OnRButtonDown>, nullptr},
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, &AfxThunkMouse<&ThisClass::OnLButtonDown>, nullptr},
#define ON_WM_LBUTTONUP() {WM_LBUTTONUP, 0, 0, &AfxThunkMouse<&ThisClass::OnLButtonUp>, nullptr},
#define ON_WM_MOUSEMOVE() {WM_MOUSEMOVE, 0, 0, &AfxThunkMouse<&ThisClass::OnMouseMove>, nullptr},
#define ON_WM_MOUSEWHEEL() {WM_MOUSEWHEEL, 0, 0, &AfxThunkWheel<&ThisClass::OnMouseWheel>, nullptr},
#define ON_WM_MOUSEHWHEEL() {WM_MOUSEHWHEEL, 0, 0, &AfxThunkHWheel<&ThisClass::OnMouseHWheel>, nullptr},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, &AfxThunkKey<&ThisClass::OnKeyDown>, nullptr},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, &AfxThunkKey<&ThisClass::OnKeyUp>, nullptr},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, &AfxThunkDrop<&ThisClass::OnDropFiles>, nullptr},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, &AfxThunkFocus<&ThisClass::OnSetFocus>, nullptr},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, &AfxThunkFocus<&ThisClass::OnKillFocus>, nullptr},
#define ON_WM_HSCROLL() {WM_HSCROLL, 0, 0, &AfxThunkScroll<&ThisClass::OnHScroll>, nullptr},
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), nullptr, &AfxThunkCommand<memberFxn>},
#define ON_COMMAND_EX(id, memberFxn) {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), nullptr, &AfxThunkCommandEx<memberFxn>},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), nullptr, &AfxThunkUpdate<memberFxn>},
