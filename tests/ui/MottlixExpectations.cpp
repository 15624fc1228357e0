#include "mottlix/app/CMainFrame.h"
#include "shared/resources/Resource.h"
#include "tests/ui/ProgramExpectations.h"

#include "platform/ui/CWinApp.h"

const ProgramExpectations& Expected()
{
    static const ProgramExpectations expected{
        "Noise Mottlix",
        {"&File/&Load...", "&File/&Save...", "&File/-", "&File/E&xit", "&View/&Toolbar", "&View/&Status Bar",
         "&Set/&Background...", "&Set/&Corruption...", "&Help/&About Mottlix..."},
        {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, ID_SET_CORRUPTION},
        {"Load", "Save", "Background", "Corrupt"},
        {"Load file", "Save corrupted file", "Set background color", "Corrupt image"},
        ID_SET_CORRUPTION,
        "_corrupted",
        "About Mottlix",
        {"Mottlix", "Corrupts 24-bit BMP files by destructive noise", "For demonstration purposes only"},
    };
    return expected;
}

void GiveImagePixels()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        frame->m_imageOriginal.Create(2, 2);
        frame->m_imageShown.Create(2, 2);
    }
}
