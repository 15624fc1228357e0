/*
 * The single application object: shell resources, version, description and main-frame factory.
 */
#include "mottlix/app/CMottlixApp.h"

#include "mottlix/app/CMainFrame.h"
#include "mottlix/resources/MottlixResources.h"

#include <new>

CMottlixApp theApp;

CMottlixApp::CMottlixApp()
    : CShellApp(&MottlixResources, u"" APP_VERSION,
                u"Adds black and white impulse (salt-and-pepper) noise to 24-bit BMP pictures.")
{
}

BOOL CMottlixApp::InitInstance()
{
    // Nothrow new: a failed allocation hands the shell null instead of throwing.
    return InitShell([]() -> CShellFrame* { return new (std::nothrow) CMainFrame; });
}
