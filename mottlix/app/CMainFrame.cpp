#include "mottlix/app/CMainFrame.h"

#include "mottlix/app/CCorruptionDlg.h"
#include "mottlix/noise/NoiseCorruption.h"
#include "platform/core/AfxMessageBox.h"
#include "platform/ui/CCmdUI.h"
#include "platform/ui/CWaitCursor.h"
#include "shared/resources/Resource.h"

BEGIN_MESSAGE_MAP(CMainFrame, CShellFrame)
    ON_COMMAND(ID_SET_CORRUPTION, &CMainFrame::OnSetCorruption)
    ON_UPDATE_COMMAND_UI(ID_SET_CORRUPTION, &CMainFrame::OnUpdateSetCorruption)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : CShellFrame(u"Noise Mottlix", u"_corrupted")
{
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnFileRead()
{
    // A new picture starts without noise; the generator goes on where it was.
    m_nLevel = 0;
    if (!CopyImage(m_imageOriginal, m_imageShown)) {
        // The shown image is empty now: the view shows the background, Save and Corruption
        // are disabled.
        AfxMessageBox(u"Cannot allocate memory for image!", MB_ICONERROR);
    }
}

void CMainFrame::OnSetCorruption()
{
    CCorruptionDlg dlg(m_nLevel, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_nLevel = dlg.m_nLevel;
    CWaitCursor wait;
    // Always from the loaded image, so noise never piles up; OK at the same level gives a new
    // pattern because the generator runs on.
    CorruptImage(m_imageOriginal, m_imageShown, m_nLevel);
    m_wndView.DrawImage();
}

void CMainFrame::OnUpdateSetCorruption(CCmdUI* pCmdUI)
{
    // Corruption rebuilds the shown image from the loaded one: both need pixels.
    pCmdUI->Enable(m_imageShown.m_pData != nullptr && m_imageOriginal.m_pData != nullptr);
}
