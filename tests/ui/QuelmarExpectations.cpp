/*
 * Supplies this program's test expectations and, when the main window is a CMainFrame, gives its
 * picture a 2 x 2 pixel buffer.
 */
#include "quelmar/app/CMainFrame.h"
#include "shared/resources/Resource.h"
#include "tests/ui/ProgramExpectations.h"

#include "platform/ui/CWinApp.h"

const ProgramExpectations& Expected()
{
    static const ProgramExpectations expected{"Quelmar Filter", ID_SET_FILTER, "_restored"};
    return expected;
}

void GiveImagePixels()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->m_image.Create(2, 2);
}
