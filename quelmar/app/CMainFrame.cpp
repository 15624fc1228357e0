#include "quelmar/app/CMainFrame.h"

#include "shared/shell/Resource.h"

BEGIN_MESSAGE_MAP(CMainFrame, CShellFrame)
    ON_COMMAND(ID_FILE_LOAD, &CMainFrame::OnFileLoad)
    ON_COMMAND(ID_SET_FILTER, &CMainFrame::OnSetFilter)
    // Filter needs what Save needs: an image with pixels.
    ON_UPDATE_COMMAND_UI(ID_SET_FILTER, &CMainFrame::OnUpdateFileSave)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : CShellFrame(u"Quelmar Filter", u"_restored")
{
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnFileLoad()
{
    // Loading comes with the frame's commands.
}

void CMainFrame::OnSetFilter()
{
    // Filtering comes with the frame's commands.
}
