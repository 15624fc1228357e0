#pragma once
// A menu bar or a popup menu built from a menu resource. Its owner window answers the
// state queries before the menu opens, hears which item is highlighted, and receives the
// chosen item as a command.

#include "platform/ui/AfxWinDefs.h"
#include "platform/ui/CRect.h"

#include <memory>
#include <vector>

class CWnd;
struct CMenuItemResource;
class QMenu;
class QObject;
class QWidget;

class CMenu
{
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Builds the menu bar of resource nIDResource.
    BOOL LoadMenu(UINT nIDResource);
    CMenu* GetSubMenu(int nPos) const;
    // Shows a popup at (x, y), screen coordinates in device pixels, top-left aligned; the
    // chosen item goes to pWnd as a command once the popup has closed. TRUE when one was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd);

    // The layer's side.
    QWidget* GetWidget() const { return m_pWidget; }
    // The window that answers for the menu and its popups.
    void SetOwner(CWnd* pOwner);

private:
    void Build(QMenu* menu, const std::vector<CMenuItemResource>& items);

    QWidget* m_pWidget = nullptr;  // a QMenuBar or a QMenu; Qt owns it once attached
    std::vector<std::unique_ptr<CMenu>> m_subMenus;
    CWnd* m_pOwner = nullptr;
    bool m_bTracking = false;
    // Context of the menu's signal connections: they end with this object, even while Qt
    // still holds the menu widgets for a moment.
    QObject* m_pGuard;
};
