#include "mottlix/app/CMainFrame.h"
#include "shared/resources/Resource.h"
#include "tests/ui/ProgramExpectations.h"

#include "platform/ui/CWinApp.h"

const ProgramExpectations& Expected()
{
    static const ProgramExpectations expected{"Noise Mottlix", ID_SET_CORRUPTION, "_corrupted"};
    return expected;
}

void GiveImagePixels()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        frame->m_imageOriginal.Create(2, 2);
        frame->m_imageShown.Create(2, 2);
    }
}
