#pragma once
// A window. Underneath is a Qt widget; the layer turns the widget's events into the window
// messages of the class's message map. A plain child window (such as a view) has a native
// drawing surface, a QWindow of its own, for OpenGL.

#include "platform/core/CString.h"
#include "platform/ui/AfxWinDefs.h"
#include "platform/ui/CCmdTarget.h"
#include "platform/ui/CRect.h"

#include <memory>
#include <vector>

class CMenu;
class CSurfaceWindow;
class CWndEventFilter;
class QPoint;
class QWidget;

class CWnd : public CCmdTarget
{
public:
    CWnd();
    ~CWnd() override;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Sends WM_DESTROY to the window and then to its children, removes them from the screen
    // and ends with PostNcDestroy. Safe to call from inside the window's own handlers.
    BOOL DestroyWindow();

    BOOL ShowWindow(int nCmdShow);
    void UpdateWindow();
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    // Client and window rectangles in device pixels: one image pixel is one of these.
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    // A client point as the screen pixel under it, and back, device pixels: the client area's
    // origin is where the display has it (GetWindowRect's, inside the border).
    void ClientToScreen(POINT* lpPoint) const;
    void ScreenToClient(POINT* lpPoint) const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CMenu* GetMenu() const { return m_pMenu.get(); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    // Files dropped on the window come to it as WM_DROPFILES (style WS_EX_ACCEPTFILES).
    void DragAcceptFiles(BOOL bAccept = TRUE);
    // The cursor over the client area from now on; the layer's stand-in for answering
    // WM_SETCURSOR, which it does not send.
    void SetCursor(HCURSOR hCursor);
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    CWnd* GetParent() const { return m_pParentWnd; }
    // What assistive technology (a screen reader) says of the window: its name and a longer
    // description; null for none.
    void SetAccessibleText(LPCTSTR lpszName, LPCTSTR lpszDescription);
    // WM_COMMAND (the command in the low word of wParam) and WM_CLOSE.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0);

    // The layer's side.
    QWidget* GetWidget() const { return m_pWidget; }
    CSurfaceWindow* GetSurface() const { return m_pSurface; }
    static CWnd* FromWidget(const QWidget* widget);
    // Runs one window message through the message map, or the default processing.
    LRESULT WindowProc(AFX_MSGARGS& args);
    // A command from a menu, a button, an accelerator or a child: runs only while enabled.
    BOOL OnCommand(UINT nID);
    // A popup of this window's menu is about to open: its items get their states.
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    // A menu item is highlighted (nItemID, 0 for a popup or separator), or the menu closed
    // (nFlags 0xFFFF).
    virtual void OnMenuSelect(UINT nItemID, UINT nFlags, CMenu* pSysMenu);
    // The message loop went idle: bring command states up to date.
    virtual void OnIdleUpdateCmdUI();

protected:
    // The default processing of the messages whose handlers call it.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnMouseHWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

    // Called last when the window is gone; a frame deletes itself here.
    virtual void PostNcDestroy();
    // Builds the widget for the creation record; the default is a plain child window with
    // its own drawing surface and the border its styles ask for.
    virtual QWidget* CreateWidget(const CREATESTRUCT& cs);
    // Places a new child window's widget inside this window.
    virtual void PlaceChild(CWnd& child, const CREATESTRUCT& cs);
    // Takes a widget made outside CreateEx (a dialog's) as this window's.
    void AttachWidget(QWidget* widget);
    const std::vector<CWnd*>& GetChildren() const { return m_children; }

    std::unique_ptr<CMenu> m_pMenu;

    DECLARE_MESSAGE_MAP()

private:
    LRESULT DefWindowProc(AFX_MSGARGS& args);
    void DetachWidget();
    // The window is gone, or never came: the application forgets it as its main window and
    // PostNcDestroy runs (a frame deletes itself there, so nothing may touch `this` after).
    void EndWindow();
    double PixelRatio() const;
    // The screen pixel of the client area's top-left corner.
    QPoint ClientOrigin() const;

    QWidget* m_pWidget = nullptr;
    CSurfaceWindow* m_pSurface = nullptr;
    CWndEventFilter* m_pFilter = nullptr;
    CWnd* m_pParentWnd = nullptr;
    std::vector<CWnd*> m_children;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
};
