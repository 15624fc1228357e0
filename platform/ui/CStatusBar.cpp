/*
 * Builds a QStatusBar whose panes are plain-text labels made from an id array, then reads and
 * writes pane text by index into that array.
 */
#include "platform/ui/CStatusBar.h"

#include "platform/ui/AfxQt.h"
#include "platform/ui/CWinApp.h"

#include <QLabel>
#include <QStatusBar>

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwBarStyle = dwStyle;
    return CWnd::CreateEx(0, nullptr, nullptr, dwStyle | WS_CHILD, CRect(), pParentWnd, nID);
}

QWidget* CStatusBar::CreateWidget(const CREATESTRUCT& cs)
{
    return new QStatusBar(cs.pParent ? cs.pParent->GetWidget() : nullptr);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    auto* bar = qobject_cast<QStatusBar*>(GetWidget());
    if (!bar || !lpIDArray || nIDCount < 1)
        return FALSE;
    // Any earlier panes are deleted first, so indices always match the latest id array.
    for (QLabel* pane : m_panes)
        delete pane;
    m_panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        const UINT nID = lpIDArray[i];
        auto* pane = new QLabel(bar);
        pane->setTextFormat(Qt::PlainText);
        // The separator becomes the stretching message pane with the idle string; every other id
        // becomes a sunken permanent pane on the right, labelled with its own string.
        if (nID == ID_SEPARATOR) {
            pane->setText(AfxToQString(AfxLoadString(AFX_IDS_IDLEMESSAGE)));
            bar->addWidget(pane, 1);
        } else {
            pane->setText(AfxToQString(AfxLoadString(nID)));
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            bar->addPermanentWidget(pane);
        }
        m_panes.push_back(pane);
    }
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText)
{
    // Any index out of range fails, including every index before SetIndicators.
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    m_panes[static_cast<std::size_t>(nIndex)]->setText(AfxToQString(lpszNewText));
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    return AfxFromQString(m_panes[static_cast<std::size_t>(nIndex)]->text());
}
