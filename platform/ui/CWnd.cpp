/*
 * Implements the window object over a Qt widget. CreateEx fills a creation record, lets
 * PreCreateWindow change it, builds the widget with CreateWidget, registers it in the handle map
 * that FromWidget searches, places it in the parent and sends WM_CREATE through WindowProc.
 * Messages go through the class's message map and fall back to DefWindowProc, where WM_CLOSE
 * destroys the window. DestroyWindow keeps a fixed order: WM_DESTROY here, children in reverse
 * creation order, the widget detached, the window removed from its parent's list, then EndWindow,
 * after which the object may be deleted. Sizes and positions are reported in device pixels, with
 * widget sizes scaled by the pixel ratio.
 */
#include "platform/ui/CWnd.h"

#include "platform/ui/AfxDisplay.h"
#include "platform/ui/AfxQt.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWndEventFilter.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <unordered_map>

namespace {

// The platform's handle map: which window object a widget belongs to.
std::unordered_map<const QWidget*, CWnd*>& HandleMap()
{
    // A function-local static, so the map exists on first use whatever the order of static
    // initialisation; AttachWidget adds entries and DetachWidget erases them.
    static std::unordered_map<const QWidget*, CWnd*> map;
    return map;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // DestroyWindow clears m_pWidget, so a window already destroyed is not destroyed again here.
    if (m_pWidget)
        DestroyWindow();
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* /*pContext*/)
{
    // WS_CHILD is always added, so Create fails in CreateEx when pParentWnd is null.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    CREATESTRUCT cs{};
    cs.nMenu = nID;
    cs.pParent = pParentWnd;
    cs.x = rect.left;
    cs.y = rect.top;
    // Unsigned, as the system computes it: the default rectangle's width comes out as
    // CW_USEDEFAULT again.
    cs.cx = static_cast<int>(static_cast<DWORD>(rect.right) - static_cast<DWORD>(rect.left));
    cs.cy = static_cast<int>(static_cast<DWORD>(rect.bottom) - static_cast<DWORD>(rect.top));
    cs.style = dwStyle;
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // PreCreateWindow may change any field, style included; a child style without a parent fails.
    // EndWindow still runs on failure, so PostNcDestroy sees a window that never came.
    if (!PreCreateWindow(cs) || ((cs.style & WS_CHILD) && !pParentWnd)) {
        EndWindow();
        return FALSE;
    }

    // Taken from cs after PreCreateWindow, so its changes are the ones kept.
    m_dwStyle = cs.style;
    m_dwExStyle = cs.dwExStyle;
    // Only a child keeps its id; a top-level window reports 0 from GetDlgCtrlID.
    m_nID = (cs.style & WS_CHILD) ? cs.nMenu : 0;
    m_pParentWnd = pParentWnd;
    // The widget is registered before WM_CREATE, so handlers of that message already find this
    // window from its widget.
    AttachWidget(CreateWidget(cs));
    if (cs.lpszName)
        m_pWidget->setWindowTitle(AfxTitleToQt(cs.lpszName));
    if (pParentWnd) {
        // DestroyWindow destroys children in the reverse of this order.
        pParentWnd->m_children.push_back(this);
        pParentWnd->PlaceChild(*this, cs);
        // A child's visibility follows WS_VISIBLE at once; a top-level window is shown only after
        // WM_CREATE succeeds.
        m_pWidget->setVisible((cs.style & WS_VISIBLE) != 0);
    }

    AFX_MSGARGS args;
    args.message = WM_CREATE;
    args.pCreate = &cs;
    WindowProc(args);
    // A WM_CREATE handler answering -1 fails creation; DestroyWindow then sends WM_DESTROY and
    // ends the window.
    if (args.result == -1) {
        DestroyWindow();
        return FALSE;
    }
    // ShowWindow also raises and activates a top-level window.
    if (!pParentWnd && (cs.style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

QWidget* CWnd::CreateWidget(const CREATESTRUCT& cs)
{
    auto* frame = new QFrame(cs.pParent ? cs.pParent->GetWidget() : nullptr);
    // WS_EX_CLIENTEDGE wins over WS_BORDER: a sunken two-pixel panel instead of a one-pixel box.
    if (cs.dwExStyle & WS_EX_CLIENTEDGE) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(2);
    } else if (cs.style & WS_BORDER) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
    auto* layout = new QVBoxLayout(frame);
    // Zero margins make the surface container fill the frame, so without a border the client area
    // is the whole widget.
    layout->setContentsMargins(0, 0, 0, 0);
    m_pSurface = new CSurfaceWindow(this);
    // The frame owns the container, and the surface window is embedded in it.
    QWidget* container = QWidget::createWindowContainer(m_pSurface, frame);
    // The keyboard stays with the widget (SetFocus): a focused container would focus the surface.
    container->setFocusPolicy(Qt::NoFocus);
    frame->setFocusPolicy(Qt::StrongFocus);
    container->setCursor(Qt::ArrowCursor);
    layout->addWidget(container);
    return frame;
}

void CWnd::PlaceChild(CWnd& child, const CREATESTRUCT& cs)
{
    // Whatever parent the child's CreateWidget gave, its widget ends up inside this window's
    // widget.
    child.m_pWidget->setParent(m_pWidget);
    // A zero or negative width or height leaves the geometry as Qt has it.
    if (cs.cx > 0 && cs.cy > 0)
        child.m_pWidget->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
}

void CWnd::AttachWidget(QWidget* widget)
{
    m_pWidget = widget;
    HandleMap()[widget] = this;
    // The filter is a child object of the widget and goes with it; Detach makes it ignore events
    // that still arrive.
    m_pFilter = new CWndEventFilter(this, widget);
    widget->installEventFilter(m_pFilter);
}

void CWnd::DetachWidget()
{
    // Erased first, so FromWidget no longer finds this window while the widget awaits deferred
    // deletion.
    HandleMap().erase(m_pWidget);
    m_pFilter->Detach();
    if (m_pSurface)
        m_pSurface->Detach();
    m_pWidget->hide();
    // Deleted by the event loop: this may run inside one of the widget's own event handlers.
    m_pWidget->deleteLater();
    m_pWidget = nullptr;
    m_pSurface = nullptr;
    m_pFilter = nullptr;
}

BOOL CWnd::DestroyWindow()
{
    // FALSE for a window with no widget, so repeated calls do nothing.
    if (!m_pWidget)
        return FALSE;
    AFX_MSGARGS args;
    args.message = WM_DESTROY;
    WindowProc(args);
    // A copy, because each child's DestroyWindow erases it from m_children below, which would
    // break iteration over the original.
    const std::vector<CWnd*> children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->DestroyWindow();
    // Children are detached before the parent's widget, which is scheduled for deletion here.
    DetachWidget();
    if (m_pParentWnd) {
        auto& siblings = m_pParentWnd->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Released before EndWindow, since PostNcDestroy may delete this object.
    m_pMenu.reset();
    EndWindow();
    return TRUE;
}

void CWnd::EndWindow()
{
    // The end of the main window ends the message loop.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        // Cleared before quit and PostNcDestroy, so AfxGetMainWnd never returns a window that may
        // be deleted.
        app->m_pMainWnd = nullptr;
        QCoreApplication::quit();
    }
    PostNcDestroy();
}

void CWnd::PostNcDestroy()
{
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_pWidget)
        return FALSE;
    // The answer is the visibility before the call; any command other than SW_HIDE shows.
    const BOOL wasVisible = m_pWidget->isVisible();
    if (nCmdShow == SW_HIDE) {
        m_pWidget->hide();
    } else {
        m_pWidget->show();
        // Only a top-level window is raised and activated; a child is just shown.
        if (m_pWidget->isWindow()) {
            m_pWidget->raise();
            m_pWidget->activateWindow();
        }
    }
    return wasVisible;
}

void CWnd::UpdateWindow()
{
    // repaint paints at once; a hidden window paints nothing.
    if (m_pWidget && m_pWidget->isVisible())
        m_pWidget->repaint();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    if (m_pWidget)
        m_pWidget->setWindowTitle(AfxTitleToQt(lpszString));
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = m_pWidget ? AfxTitleFromQt(m_pWidget->windowTitle()) : CString();
}

void CWnd::SetAccessibleText(LPCTSTR lpszName, LPCTSTR lpszDescription)
{
    if (!m_pWidget)
        return;
    m_pWidget->setAccessibleName(AfxToQString(lpszName));
    m_pWidget->setAccessibleDescription(AfxToQString(lpszDescription));
}

double CWnd::PixelRatio() const
{
    // 1.0 without a widget, so sizes stay unscaled.
    return m_pWidget ? m_pWidget->devicePixelRatioF() : 1.0;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    *lpRect = RECT{0, 0, 0, 0};
    // With a surface, its own device size; otherwise the widget's logical size times the ratio,
    // rounded: 101 logical pixels at 1.5 gives qRound(151.5) = 152.
    if (m_pSurface) {
        lpRect->right = m_pSurface->DeviceWidth();
        lpRect->bottom = m_pSurface->DeviceHeight();
    } else if (m_pWidget) {
        lpRect->right = qRound(m_pWidget->width() * PixelRatio());
        lpRect->bottom = qRound(m_pWidget->height() * PixelRatio());
    }
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    *lpRect = RECT{0, 0, 0, 0};
    if (!m_pWidget)
        return;
    const double ratio = PixelRatio();
    // The surface has a native handle only once it is created (SetPixelFormat does that); before
    // then the widget's geometry is used.
    if (m_pSurface && m_pSurface->handle()) {
        // From where the display has the client area, with the same whole-pixel border on every
        // side: a client point plus the window's origin and border is the screen pixel under
        // it, at any display scale.
        const QPoint origin = AfxDeviceOrigin(*m_pSurface);
        // Example: frame 104 logical pixels wide, surface 100, ratio 1.5: (104 - 100) / 2 * 1.5 =
        // 3 device pixels on each side.
        const int border = qRound((m_pWidget->width() - m_pSurface->width()) / 2.0 * ratio);
        lpRect->left = origin.x() - border;
        lpRect->top = origin.y() - border;
        lpRect->right = origin.x() + m_pSurface->DeviceWidth() + border;
        lpRect->bottom = origin.y() + m_pSurface->DeviceHeight() + border;
        return;
    }
    QRect r(m_pWidget->mapToGlobal(QPoint(0, 0)), m_pWidget->size());
    // A top-level window reports its frame geometry, window-manager frame included; a child its
    // mapped position and size.
    if (m_pWidget->isWindow())
        r = m_pWidget->frameGeometry();
    lpRect->left = qRound(r.left() * ratio);
    lpRect->top = qRound(r.top() * ratio);
    // Right and bottom come from the rounded left and top plus the rounded size, so the device
    // width does not change with the position.
    lpRect->right = lpRect->left + qRound(r.width() * ratio);
    lpRect->bottom = lpRect->top + qRound(r.height() * ratio);
}

void CWnd::ClientToScreen(POINT* lpPoint) const
{
    const QPoint origin = ClientOrigin();
    lpPoint->x += origin.x();
    lpPoint->y += origin.y();
}

void CWnd::ScreenToClient(POINT* lpPoint) const
{
    const QPoint origin = ClientOrigin();
    lpPoint->x -= origin.x();
    lpPoint->y -= origin.y();
}

QPoint CWnd::ClientOrigin() const
{
    // Same choice as GetWindowRect: the display's origin once the surface has a native window,
    // else the widget's global position scaled and rounded.
    if (m_pSurface && m_pSurface->handle())
        return AfxDeviceOrigin(*m_pSurface);
    if (!m_pWidget)
        return QPoint();
    const double ratio = PixelRatio();
    const QPoint global = m_pWidget->mapToGlobal(QPoint(0, 0));
    return QPoint(qRound(global.x() * ratio), qRound(global.y() * ratio));
}

CWnd* CWnd::SetFocus()
{
    // Read before focus moves, so it is the window that had the keyboard.
    CWnd* previous = GetFocus();
    // A window with a drawing surface takes the keyboard on its widget, never on the surface:
    // a desktop's window manager keeps the display's focus on the top-level window, and Qt hands
    // the keys from there to the focused widget. A focused surface would leave Qt without one.
    if (m_pWidget) {
        // A focus proxy set on the widget takes the focus in its place.
        QWidget* target = m_pWidget->focusProxy() ? m_pWidget->focusProxy() : m_pWidget;
        target->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

CWnd* CWnd::GetFocus()
{
    // A focused surface window with an owner comes first; otherwise the focused widget or its
    // nearest registered ancestor.
    if (auto* surface = dynamic_cast<CSurfaceWindow*>(QGuiApplication::focusWindow()); surface && surface->Owner())
        return surface->Owner();
    return FromWidget(QApplication::focusWidget());
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    // Walks up through parents, so an inner widget such as the surface container maps to the
    // window that owns it.
    for (; widget; widget = widget->parentWidget()) {
        auto it = HandleMap().find(widget);
        if (it != HandleMap().end())
            return it->second;
    }
    return nullptr;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    // Only a non-null big icon is applied; small icons are ignored and no previous icon is
    // returned.
    if (m_pWidget && bBigIcon && hIcon)
        m_pWidget->setWindowIcon(AfxIconOf(hIcon));
    return nullptr;
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    // The style bit is kept in step, so GetExStyle reports the current setting.
    if (bAccept)
        m_dwExStyle |= WS_EX_ACCEPTFILES;
    else
        m_dwExStyle &= ~WS_EX_ACCEPTFILES;
    if (m_pWidget)
        m_pWidget->setAcceptDrops(bAccept != FALSE);
}

void CWnd::SetCursor(HCURSOR hCursor)
{
    // A null cursor means the arrow.
    const Qt::CursorShape shape = hCursor ? hCursor->shape : Qt::ArrowCursor;
    if (m_pSurface) {
        // The surface's cursor is set only when the shape changes, so repeating the same cursor
        // costs nothing.
        if (m_pSurface->cursor().shape() != shape)
            m_pSurface->setCursor(shape);
    } else if (m_pWidget) {
        m_pWidget->setCursor(shape);
    }
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam)
{
    // WM_COMMAND skips the message map and goes through OnCommand's enabled check; only the low 16
    // bits count: wParam 0x00010064 gives command 100.
    if (message == WM_COMMAND)
        return OnCommand(static_cast<UINT>(wParam & 0xFFFF));
    AFX_MSGARGS args;
    args.message = message;
    return WindowProc(args);
}

LRESULT CWnd::WindowProc(AFX_MSGARGS& args)
{
    // A mapped handler leaves its answer in args.result, which is returned.
    if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(args.message)) {
        entry->pfnMessage(*this, args);
        return args.result;
    }
    return DefWindowProc(args);
}

LRESULT CWnd::DefWindowProc(AFX_MSGARGS& args)
{
    // Every unmapped message answers 0; only WM_CLOSE does anything more.
    args.result = 0;
    if (args.message == WM_CLOSE)
        DestroyWindow();
    return 0;
}

BOOL CWnd::OnCommand(UINT nID)
{
    // A disabled command never runs, whichever item or key sent it.
    CCmdUI state(nID);
    // When the update pass reports the command disabled, TRUE is returned as if handled and
    // OnCmdMsg is never called.
    if (!state.DoUpdate(this, FALSE))
        return TRUE;
    return OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

void CWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL)
{
    // A null menu, or one without a widget, gets no states.
    if (!pPopupMenu || !pPopupMenu->GetWidget())
        return;
    for (QAction* action : pPopupMenu->GetWidget()->actions()) {
        // Separators and submenu entries carry no command of their own.
        if (action->isSeparator() || action->menu())
            continue;
        // An item whose command nobody handles is shown disabled.
        CCmdUI state(action->data().toUInt(), action);
        state.DoUpdate(this, TRUE);
    }
}

void CWnd::OnMenuSelect(UINT, UINT, CMenu*)
{
}

void CWnd::OnIdleUpdateCmdUI()
{
}

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // 0 lets creation go on; -1 would fail it in CreateEx.
    return 0;
}

void CWnd::OnDestroy()
{
}

void CWnd::OnSize(UINT, int, int)
{
}

void CWnd::OnRButtonDown(UINT, CPoint)
{
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
}

void CWnd::OnMouseMove(UINT, CPoint)
{
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    // FALSE: the wheel movement was not handled.
    return FALSE;
}

void CWnd::OnMouseHWheel(UINT, short, CPoint)
{
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
}
