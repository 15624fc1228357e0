#include "quelmar/app/CQuelmarApp.h"

#include "quelmar/app/CMainFrame.h"
#include "quelmar/resources/QuelmarResources.h"

#include <new>

CQuelmarApp theApp;

CQuelmarApp::CQuelmarApp()
    : CShellApp(&QuelmarResources, u"" APP_VERSION,
                u"Removes impulse (salt-and-pepper) noise from 24-bit BMP pictures with a 3x3 median filter.")
{
}

BOOL CQuelmarApp::InitInstance()
{
    return InitShell([]() -> CShellFrame* { return new (std::nothrow) CMainFrame; });
}
