/*
 * Implements the main frame over a QMainWindow. LoadFrame goes through CreateEx, whose
 * CreateWidget sizes the window and attaches the resource menu, then binds accelerators as window
 * actions that send WM_COMMAND. PlaceChild puts toolbars at their style's edge, the status bar in
 * its slot and the AFX_IDW_PANE_FIRST child in the centre. Control bars are found among the
 * children by control id, which drives the View toggles and status prompts; unhandled commands go
 * on to the application object.
 */
#include "platform/ui/CFrameWnd.h"

#include "platform/ui/AfxEventMessages.h"
#include "platform/ui/AfxQt.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The first alignment bit found wins, in the order top, bottom, left, right; a style with none,
// such as 0, gives the top.
Qt::ToolBarArea ToolBarAreaOf(DWORD dwBarStyle)
{
    if (dwBarStyle & CBRS_ALIGN_TOP)
        return Qt::TopToolBarArea;
    if (dwBarStyle & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (dwBarStyle & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (dwBarStyle & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

// Modifier flags are OR-ed onto the Qt key code; a key with no Qt code gives an empty sequence,
// which LoadAccelTable skips.
QKeySequence ShortcutOf(const CAcceleratorResource& entry)
{
    int key = AfxQtKeyOf(entry.key);
    if (!key)
        return QKeySequence();
    if (entry.flags & FCONTROL)
        key |= Qt::ControlModifier;
    if (entry.flags & FSHIFT)
        key |= Qt::ShiftModifier;
    if (entry.flags & FALT)
        key |= Qt::AltModifier;
    return QKeySequence(key);
}

// The platform's default place and size: its own choice of both.
constexpr CRect kDefaultRect(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

}  // namespace

// Both toggle ids share one handler pair, which looks the bar up by the command id itself, so the
// toolbar and status bar must carry those ids as their control ids.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext*)
{
    m_strTitle = AfxLoadString(nIDResource);
    if (!CreateEx(0, nullptr, m_strTitle, dwDefaultStyle, kDefaultRect, pParentWnd, nIDResource))
        return FALSE;  // the object is gone
    // Accelerators load only after creation, since their actions attach to the widget.
    LoadAccelTable(nIDResource);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class set by a derived override is kept; only an unset one gets the default.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW));
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

QWidget* CFrameWnd::CreateWidget(const CREATESTRUCT& cs)
{
    auto* window = new QMainWindow(cs.pParent ? cs.pParent->GetWidget() : nullptr);
    // Qt must not delete the window on close; OnClose ends it through DestroyWindow instead.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The bars have no menu of their own: Qt's would list the toolbar as one blank item.
    window->setContextMenuPolicy(Qt::NoContextMenu);
    if (cs.cx == CW_USEDEFAULT || cs.cy == CW_USEDEFAULT) {
        // The system's default size: three quarters of the screen's work area.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize area = screen->availableGeometry().size();
            // For example, a 1920x1040 work area gives a 1440x780 window, placed where Qt chooses.
            window->resize(area.width() * 3 / 4, area.height() * 3 / 4);
        }
    } else {
        window->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
    }
    // A menu that fails to load is dropped, so the frame is created without a menu bar rather than
    // failing.
    if (cs.nMenu) {
        m_pMenu = std::make_unique<CMenu>();
        if (m_pMenu->LoadMenu(cs.nMenu)) {
            window->setMenuBar(static_cast<QMenuBar*>(m_pMenu->GetWidget()));
            // The owner receives the menu's popup, highlight and WM_COMMAND notifications.
            m_pMenu->SetOwner(this);
        } else {
            m_pMenu.reset();
        }
    }
    return window;
}

void CFrameWnd::PlaceChild(CWnd& child, const CREATESTRUCT& cs)
{
    auto* window = static_cast<QMainWindow*>(GetWidget());
    if (auto* bar = qobject_cast<QToolBar*>(child.GetWidget())) {
        const auto* controlBar = dynamic_cast<CControlBar*>(&child);
        // A toolbar that is not a CControlBar docks through style 0, at the top.
        window->addToolBar(ToolBarAreaOf(controlBar ? controlBar->GetBarStyle() : 0), bar);
    } else if (auto* status = qobject_cast<QStatusBar*>(child.GetWidget())) {
        window->setStatusBar(status);
    } else if (cs.nMenu == AFX_IDW_PANE_FIRST) {
        // The view gets all the space the bars leave.
        window->setCentralWidget(child.GetWidget());
    } else {
        CWnd::PlaceChild(child, cs);
    }
}

BOOL CFrameWnd::LoadAccelTable(UINT nIDResource)
{
    const CAcceleratorTableResource* table = AfxGetResourceHandle().FindAccelerators(nIDResource);
    if (!table || !GetWidget())
        return FALSE;
    // The lambda finds the frame again by widget rather than holding this, so a shortcut firing
    // once the widget or its CWnd is gone does nothing.
    QPointer<QWidget> window = GetWidget();
    for (const CAcceleratorResource& entry : table->entries) {
        const QKeySequence keys = ShortcutOf(entry);
        if (keys.isEmpty())
            continue;
        auto* action = new QAction(window);
        action->setShortcut(keys);
        // WindowShortcut lets the key work anywhere in the frame's window, views included.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(entry.command);
        window->addAction(action);
        const UINT nID = entry.command;
        QObject::connect(action, &QAction::triggered, window, [window, nID] {
            if (CWnd* frame = CWnd::FromWidget(window))
                frame->SendMessage(WM_COMMAND, nID);
        });
    }
    return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    // The style is only stored here; DockControlBar later uses it to decide whether bars may
    // float.
    m_dwDockStyle = dwDockStyle;
    auto* window = static_cast<QMainWindow*>(GetWidget());
    if (window)
        window->setDockNestingEnabled(false);
}

void CFrameWnd::DockControlBar(CControlBar* pBar)
{
    auto* window = static_cast<QMainWindow*>(GetWidget());
    auto* bar = pBar ? qobject_cast<QToolBar*>(pBar->GetWidget()) : nullptr;
    if (!window || !bar)
        return;
    Qt::ToolBarArea area = ToolBarAreaOf(pBar->GetBarStyle());
    // An area the bar refuses falls back to the top.
    if (!(bar->allowedAreas() & area))
        area = Qt::TopToolBarArea;
    window->addToolBar(area, bar);
    bar->setFloatable(m_dwDockStyle != 0);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    // The first control-bar child whose control id matches wins.
    for (CWnd* child : GetChildren())
        if (auto* bar = dynamic_cast<CControlBar*>(child); bar && static_cast<UINT>(bar->GetDlgCtrlID()) == nID)
            return bar;
    return nullptr;
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    // Pane 0 is the message pane; with no status bar the text is dropped.
    if (auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        bar->SetPaneText(0, lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SetMessageText(CString(AfxGetResourceHandle().FindCommandStrings(nID).prompt));
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, CMenu*)
{
    // CMenu sends 0xFFFF when a popup hides, which restores the idle text, and item 0 for a
    // submenu entry, which clears the pane.
    if (nFlags == 0xFFFF)
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    else if (nItemID == 0)
        SetMessageText(u"");
    else
        SetMessageText(nItemID);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    for (CWnd* child : GetChildren())
        if (auto* bar = dynamic_cast<CControlBar*>(child))
            bar->OnUpdateCmdUI(this, TRUE);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT)
{
    return 0;
}

void CFrameWnd::OnClose()
{
    DestroyWindow();
}

void CFrameWnd::OnSetFocus(CWnd*)
{
    for (CWnd* child : GetChildren()) {
        // Focus given to the frame moves to its view; without an AFX_IDW_PANE_FIRST child it stays
        // put.
        if (child->GetDlgCtrlID() == static_cast<int>(AFX_IDW_PANE_FIRST)) {
            child->SetFocus();
            return;
        }
    }
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    if (!bar)
        return FALSE;
    // FALSE, for an id no bar has, lets the command route on; otherwise the bar's visibility
    // flips.
    if (QWidget* widget = bar->GetWidget())
        widget->setVisible(!bar->IsVisible());
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    // The item is disabled when no bar has its id and checked only while the bar is visible.
    pCmdUI->Enable(bar != nullptr);
    pCmdUI->SetCheck(bar && bar->IsVisible());
}

void CFrameWnd::PostNcDestroy()
{
    // The object deletes itself once its window is destroyed, so nothing may use it afterwards.
    delete this;
}
