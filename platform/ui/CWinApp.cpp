#include "platform/ui/CWinApp.h"

#include "platform/ui/AfxQt.h"
#include "platform/ui/CModalPresenter.h"
#include "platform/ui/CQtModalPresenter.h"
#include "platform/ui/CWnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPixmap>

#include <set>
#include <string>

struct HCURSOR__
{
    Qt::CursorShape shape;
};

namespace {

CWinApp* g_pApp = nullptr;
const CResourceSet& (*g_pfnResources)() = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    if (m_pMainWnd)
        QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL CWinApp::OnIdle(LONG)
{
    if (m_pMainWnd)
        m_pMainWnd->OnIdleUpdateCmdUI();
    return FALSE;
}

void CWinApp::OnAppExit()
{
    // Closes the main window without a question; its end ends the program.
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

HICON CWinApp::LoadIcon(UINT nIDResource)
{
    if (auto it = m_icons.find(nIDResource); it != m_icons.end())
        return it->second.get();
    const CIconResource* resource = AfxGetResourceHandle().FindIcon(nIDResource);
    if (!resource || resource->images.empty())
        return nullptr;
    auto icon = std::make_unique<HICON__>();
    for (const CBitmapResource& image : resource->images)
        icon->icon.addPixmap(QPixmap::fromImage(AfxBitmapImage(image, 0, image.width, false)));
    HICON handle = icon.get();
    m_icons.emplace(nIDResource, std::move(icon));
    return handle;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

void AfxSetResourceHandle(const CResourceSet& (*pfnResources)())
{
    g_pfnResources = pfnResources;
}

const CResourceSet& AfxGetResourceHandle()
{
    static const CResourceSet none{};
    return g_pfnResources ? g_pfnResources() : none;
}

CString AfxLoadString(UINT nID)
{
    return CString(AfxGetResourceHandle().FindString(nID));
}

BOOL AfxWinInit()
{
    CWinApp* app = AfxGetApp();
    if (!app || !qApp)
        return FALSE;
    if (!app->m_pszAppName) {
        app->m_strAppName = AfxLoadString(AFX_IDS_APP_TITLE);
        app->m_pszAppName = app->m_strAppName;
    }
    QCoreApplication::setApplicationName(AfxToQString(app->m_pszAppName));
    if (app->m_pszAppVersion)
        QCoreApplication::setApplicationVersion(AfxToQString(app->m_pszAppVersion));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The menu bar belongs to the window, as the platform's does, never to a desktop's
    // global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

    static CQtModalPresenter presenter;
    AfxSetModalPresenter(&presenter);

    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
        if (CWinApp* current = AfxGetApp())
            current->OnIdle(0);
    });
    return TRUE;
}

int AfxWinMain(int argc, char* argv[])
{
    QApplication application(argc, argv);
    CWinApp* app = AfxGetApp();
    int result = -1;
    if (app && AfxWinInit()) {
        if (!app->InitInstance()) {
            if (app->m_pMainWnd)
                app->m_pMainWnd->DestroyWindow();
            result = app->ExitInstance();
        } else {
            result = app->Run();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AfxSetModalPresenter(nullptr);
    return result;
}

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // The name tells the class's parts apart, as the platform's generated names do.
    static std::set<std::u16string> names;
    const std::string name = "Afx:" + std::to_string(nClassStyle) + ":" + std::to_string(hCursor != nullptr) + ":" +
                             std::to_string(hbrBackground != nullptr) + ":" + std::to_string(hIcon != nullptr);
    return names.insert(std::u16string(name.begin(), name.end())).first->c_str();
}

HCURSOR LoadCursor(void* hInstance, LPCTSTR lpCursorName)
{
    static HCURSOR__ arrow{Qt::ArrowCursor};
    if (hInstance || !lpCursorName || std::u16string_view(lpCursorName) != std::u16string_view(IDC_ARROW))
        return nullptr;
    return &arrow;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
