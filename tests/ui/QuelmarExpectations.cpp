#include "quelmar/app/CMainFrame.h"
#include "shared/resources/Resource.h"
#include "tests/ui/ProgramExpectations.h"

#include "platform/ui/CWinApp.h"

const ProgramExpectations& Expected()
{
    static const ProgramExpectations expected{
        "Quelmar Filter",
        {"&File/&Load...", "&File/&Save...", "&File/-", "&File/E&xit", "&View/&Toolbar", "&View/&Status Bar",
         "&Set/&Background...", "&Set/&Filter", "&Help/&About Filter..."},
        {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, ID_SET_FILTER},
        {"Load", "Save", "Background", "Filter"},
        {"Load file", "Save filtered file", "Set background color", "Filter quelmar filter"},
        ID_SET_FILTER,
        "_restored",
        "About Quelmar",
        {"Quelmar Filter", "Filters 24-bit BMP files by quelmar filter", "For demonstration purposes only"},
    };
    return expected;
}

void GiveImagePixels()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->m_image.Create(2, 2);
}
