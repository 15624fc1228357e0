#include "quelmar/app/CQuelmarApp.h"

#include "quelmar/app/CMainFrame.h"
#include "quelmar/resources/QuelmarResources.h"

#include <new>

CQuelmarApp theApp;

CQuelmarApp::CQuelmarApp() : CShellApp(&QuelmarResources, u"" APP_VERSION)
{
}

BOOL CQuelmarApp::InitInstance()
{
    return InitShell([]() -> CShellFrame* { return new (std::nothrow) CMainFrame; });
}
