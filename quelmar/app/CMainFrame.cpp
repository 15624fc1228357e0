#include "quelmar/app/CMainFrame.h"

#include "platform/ui/CWaitCursor.h"
#include "quelmar/filter/MedianFilter.h"
#include "shared/resources/Resource.h"

BEGIN_MESSAGE_MAP(CMainFrame, CShellFrame)
    ON_COMMAND(ID_SET_FILTER, &CMainFrame::OnSetFilter)
    // Filter needs what Save needs: an image with pixels.
    ON_UPDATE_COMMAND_UI(ID_SET_FILTER, &CMainFrame::OnUpdateFileSave)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : CShellFrame(u"Quelmar Filter", u"_restored")
{
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnFileRead()
{
    // Without the memory for it the copy is left empty and the loaded picture cannot be shown
    // later; nothing else suffers.
    CopyImage(m_image, m_imageLoaded);
}

void CMainFrame::OnSetFilter()
{
    CWaitCursor wait;
    // False only when the working memory could not be had: the image is as it was.
    if (FilterImage(m_image))
        m_wndView.DrawImage();
}
