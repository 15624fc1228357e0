#include "mottlix/app/CMainFrame.h"

#include "platform/ui/CCmdUI.h"
#include "shared/shell/Resource.h"

BEGIN_MESSAGE_MAP(CMainFrame, CShellFrame)
    ON_COMMAND(ID_FILE_LOAD, &CMainFrame::OnFileLoad)
    ON_COMMAND(ID_SET_CORRUPTION, &CMainFrame::OnSetCorruption)
    ON_UPDATE_COMMAND_UI(ID_SET_CORRUPTION, &CMainFrame::OnUpdateSetCorruption)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : CShellFrame(u"Noise Mottlix", u"_corrupted")
{
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnFileLoad()
{
    // Loading comes with the frame's commands.
}

void CMainFrame::OnSetCorruption()
{
    // The level dialog comes with the Corruption command.
}

void CMainFrame::OnUpdateSetCorruption(CCmdUI* pCmdUI)
{
    // Corruption rebuilds the shown image from the loaded one: both need pixels.
    pCmdUI->Enable(m_imageShown.m_pData != nullptr && m_imageOriginal.m_pData != nullptr);
}
