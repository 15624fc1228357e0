#pragma once
// A status bar of panes; pane 0, for ID_SEPARATOR, is the message pane across the bar's
// width, showing the idle text "Ready" unless a prompt is shown.

#include "platform/core/CString.h"
#include "platform/ui/CControlBar.h"

#include <vector>

class QLabel;

class CStatusBar : public CControlBar
{
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID);
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText);
    CString GetPaneText(int nIndex) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }

protected:
    QWidget* CreateWidget(const CREATESTRUCT& cs) override;

private:
    std::vector<QLabel*> m_panes;  // owned by the status bar widget
};
