#include "platform/ui/CMenu.h"

#include "platform/ui/AfxDisplay.h"
#include "platform/ui/AfxQt.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtMath>

namespace {

// A screen pixel in Qt's units, mapped back as Qt maps a screen's pixels: from the screen's
// top-left corner, which both measures share, divided by its scale.
QPointF LogicalOf(QPoint device, double fallbackRatio)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const QRect pixels(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
        if (pixels.contains(device))
            return QPointF(device - logical.topLeft()) / screen->devicePixelRatio() + logical.topLeft();
    }
    return QPointF(device) / fallbackRatio;
}

// Qt places a popup on whole units of its own, which on a scaled display skips pixels: once it
// is placed on the unit that holds the pixel, the display moves it onto the pixel itself. A
// popup that Qt moved to keep it on the screen stays where Qt put it.
class CPopupPlacement : public QObject
{
public:
    CPopupPlacement(QMenu& menu, QPoint logical, QPoint device) : m_logical(logical), m_device(device)
    {
        menu.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        // Sent once Qt has placed and mapped the popup's window.
        if (event->type() == QEvent::ShowToParent && menu && menu->pos() == m_logical && menu->windowHandle())
            AfxMoveToDevicePixel(*menu->windowHandle(), m_device);
        return false;
    }

private:
    QPoint m_logical;
    QPoint m_device;
};

}  // namespace

CMenu::CMenu() : m_pGuard(new QObject)
{
}

CMenu::~CMenu()
{
    delete m_pGuard;
    // A menu never attached to a window is still ours.
    if (m_pWidget && !m_pWidget->parent())
        delete m_pWidget;
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    const CMenuResource* resource = AfxGetResourceHandle().FindMenu(nIDResource);
    if (!resource || m_pWidget)
        return FALSE;
    auto* bar = new QMenuBar;
    m_pWidget = bar;
    for (const CMenuItemResource& popup : resource->popups) {
        auto sub = std::make_unique<CMenu>();
        QMenu* menu = bar->addMenu(AfxToQString(popup.text));
        sub->m_pWidget = menu;
        sub->Build(menu, popup.items);
        m_subMenus.push_back(std::move(sub));
    }
    return TRUE;
}

void CMenu::Build(QMenu* menu, const std::vector<CMenuItemResource>& items)
{
    for (const CMenuItemResource& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            auto sub = std::make_unique<CMenu>();
            QMenu* child = menu->addMenu(AfxToQString(item.text));
            sub->m_pWidget = child;
            sub->Build(child, item.items);
            m_subMenus.push_back(std::move(sub));
        } else {
            QAction* action = menu->addAction(AfxToQString(item.text));
            action->setData(item.id);
        }
    }

    // Item states are asked for each time the menu opens, prompts follow the highlight.
    QObject::connect(menu, &QMenu::aboutToShow, m_pGuard, [this] {
        if (m_pOwner)
            m_pOwner->OnInitMenuPopup(this, 0, FALSE);
    });
    QObject::connect(menu, &QMenu::hovered, m_pGuard, [this](QAction* action) {
        if (m_pOwner)
            m_pOwner->OnMenuSelect(action->menu() ? 0 : action->data().toUInt(), 0, nullptr);
    });
    QObject::connect(menu, &QMenu::aboutToHide, m_pGuard, [this] {
        if (m_pOwner)
            m_pOwner->OnMenuSelect(0, 0xFFFF, nullptr);
    });
    QObject::connect(menu, &QMenu::triggered, m_pGuard, [this, menu](QAction* action) {
        if (m_bTracking || !m_pOwner || action->menu() || !menu->actions().contains(action))
            return;
        m_pOwner->SendMessage(WM_COMMAND, action->data().toUInt());
    });
}

void CMenu::SetOwner(CWnd* pOwner)
{
    m_pOwner = pOwner;
    for (auto& sub : m_subMenus)
        sub->SetOwner(pOwner);
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    if (nPos < 0 || !m_pWidget)
        return nullptr;
    const QList<QAction*> actions = m_pWidget->actions();
    if (nPos >= actions.size() || !actions[nPos]->menu())
        return nullptr;
    for (const auto& sub : m_subMenus)
        if (sub->m_pWidget == actions[nPos]->menu())
            return sub.get();
    return nullptr;
}

BOOL CMenu::TrackPopupMenu(UINT /*nFlags: TPM_RIGHTBUTTON, as Qt's popups always behave*/, int x, int y, CWnd* pWnd)
{
    auto* menu = qobject_cast<QMenu*>(m_pWidget);
    if (!menu || !pWnd || !pWnd->GetWidget())
        return FALSE;
    CWnd* previousOwner = m_pOwner;
    SetOwner(pWnd);
    const QPoint device(x, y);
    // The unit that holds the pixel (a hair added against the division's rounding).
    const QPointF exact = LogicalOf(device, pWnd->GetWidget()->devicePixelRatioF());
    const QPoint logical(qFloor(exact.x() + 1e-6), qFloor(exact.y() + 1e-6));
    const CPopupPlacement placement(*menu, logical, device);
    m_bTracking = true;
    QAction* chosen = menu->exec(logical);
    m_bTracking = false;
    SetOwner(previousOwner);
    if (!chosen || chosen->menu() || chosen->isSeparator())
        return FALSE;
    const UINT nID = chosen->data().toUInt();
    // Like the system, the command arrives as a message after the popup's caller returns.
    QPointer<QWidget> target = pWnd->GetWidget();
    QTimer::singleShot(0, target, [target, nID] {
        if (CWnd* wnd = CWnd::FromWidget(target))
            wnd->SendMessage(WM_COMMAND, nID);
    });
    return TRUE;
}
