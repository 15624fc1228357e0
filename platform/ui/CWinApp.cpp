#include "platform/ui/CWinApp.h"

#include "platform/core/ProcessStart.h"
#include "platform/ui/AfxDisplay.h"
#include "platform/ui/AfxQt.h"
#include "platform/ui/CCommandLineInfo.h"
#include "platform/ui/CModalPresenter.h"
#include "platform/ui/CQtMessageHold.h"
#include "platform/ui/CQtModalPresenter.h"
#include "platform/ui/CWnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

namespace {

CWinApp* g_pApp = nullptr;
const CResourceSet& (*g_pfnResources)() = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp()
{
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

void CWinApp::OnIdle()
{
    if (m_pMainWnd)
        m_pMainWnd->OnIdleUpdateCmdUI();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    bool options = true;
    for (const std::string& argument : m_arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        const bool flag = options && argument.size() > 1 && argument[0] == '-';
        rCmdInfo.ParseParam(argument.c_str(), flag);
    }
}

BOOL CWinApp::ProcessConsoleCommand(const CCommandLineInfo&, int&)
{
    return FALSE;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen)
        return OpenDocumentFile(rCmdInfo.m_strFileName);
    return TRUE;
}

BOOL CWinApp::OpenDocumentFile(LPCTSTR)
{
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
    // The programs store nothing, so that every start looks the same. Qt's own dialogs keep
    // their history and view in settings ("QtProject"), the user's and the system's: this run
    // keeps them in a private folder of its own, removed at exit (where none can be made, in
    // one that cannot exist).
    static const QTemporaryDir settings;
    const QString settingsPath = settings.isValid() ? settings.path() : QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, settingsPath);
    // The menu bar belongs to the window, as the platform's does, never to a desktop's
    // global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

    static CQtModalPresenter presenter;
    AfxSetModalPresenter(&presenter);

    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
        if (CWinApp* current = AfxGetApp())
            current->OnIdle();
    });
    return TRUE;
}

namespace {

// The name the program was started by, without its folder.
std::string ProgramName(int argc, char* argv[], const CWinApp& app)
{
    std::string name = argc > 0 && argv[0] ? argv[0] : "";
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.empty())
        name = (app.m_pszAppName ? CString(app.m_pszAppName) : AfxLoadString(AFX_IDS_APP_TITLE)).ToUtf8();
    return name;
}

}  // namespace

int AfxWinMain(int argc, char* argv[])
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    const std::string name = ProgramName(argc, argv, *app);
    app->m_strExeName = CString::FromUtf8(name);
    app->m_pszExeName = app->m_strExeName;
    if (argc > 1)
        app->m_arguments.assign(argv + 1, argv + argc);
    app->m_cmdInfo = CCommandLineInfo();
    app->ParseCommandLine(app->m_cmdInfo);
    if (int status = 0; app->ProcessConsoleCommand(app->m_cmdInfo, status))
        return status;

    const std::string cannotStart = name + ": cannot start: ";
    if (const std::string missing = AfxDisplayMissing(); !missing.empty()) {
        std::fprintf(stderr, "%s%s\n", cannotStart.c_str(), missing.c_str());
        return 1;
    }
    // Qt sees the program's name only: the arguments are the program's, not options for Qt.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : const_cast<char*>(name.c_str()), nullptr};
    std::optional<CQtMessageHold> hold(std::in_place);
    hold->ExitOnFatal(cannotStart);
    // The toolkit's threads start here and keep the mask they start with: signals for the
    // process reach the program's own thread, where a save's cleanup is sure to run.
    std::optional<SignalsHeldForNewThreads> signalsHeld(std::in_place);
    QApplication application(qtArgc, qtArgv);
    signalsHeld.reset();
    hold.reset();

    int result = 1;
    if (AfxWinInit()) {
        if (!app->InitInstance()) {
            // The main window never came; a frame that deleted itself is no longer named there.
            if (app->m_pMainWnd)
                app->m_pMainWnd->DestroyWindow();
            app->ExitInstance();
            const std::string reason = AfxOpenGLMissing();
            std::fprintf(stderr, "%s%s\n", cannotStart.c_str(),
                         reason.empty() ? "the main window could not be created" : reason.c_str());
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
    struct NamedCursor
    {
        LPCTSTR name;
        HCURSOR__ cursor;
    };
    static NamedCursor cursors[] = {
        {IDC_ARROW, {Qt::ArrowCursor}}, {AFX_IDC_OPENHAND, {Qt::OpenHandCursor}}, {AFX_IDC_CLOSEDHAND, {Qt::ClosedHandCursor}}};
    if (hInstance || !lpCursorName)
        return nullptr;
    for (NamedCursor& named : cursors)
        if (std::u16string_view(lpCursorName) == std::u16string_view(named.name))
            return &named.cursor;
    return nullptr;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce)
{
    return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
