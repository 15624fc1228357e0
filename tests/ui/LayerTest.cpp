// The layer's own rules, with the filter program's resources loaded: command gating from
// every source, routing through chained maps, the file dialog's title, Qt's filter form and
// the dialog-unit conversion.

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CCommandLineInfo.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CQtModalPresenter.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ShellApi.h"
#include "shared/resources/Resource.h"
#include "tests/ui/ScriptedPresenter.h"
#include "tests/ui/WindowWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A frame that handles Copy (an accelerator-only command) and lets the test decide its state.
class CGateFrame : public CFrameWnd
{
public:
    int copies = 0;
    bool copyEnabled = true;

protected:
    afx_msg void OnEditCopy() { ++copies; }
    afx_msg void OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(copyEnabled); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGateFrame, CFrameWnd)
    ON_COMMAND(ID_EDIT_COPY, &CGateFrame::OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CGateFrame::OnUpdateEditCopy)
END_MESSAGE_MAP()

TEST(CommandGate, ADisabledCommandNeverRunsFromAcceleratorOrMessage)
{
    auto* frame = new CGateFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->GetWidget(), kPatienceMs));

    QTest::keyClick(frame->GetWidget(), Qt::Key_C, Qt::ControlModifier);
    frame->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(frame->copies, 2);

    frame->copyEnabled = false;
    QTest::keyClick(frame->GetWidget(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(frame->GetWidget(), Qt::Key_Insert, Qt::ControlModifier);
    frame->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(frame->copies, 2);

    // The frame base's entries stay reachable through the chained map.
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(frame->OnCmdMsg(ID_VIEW_TOOLBAR, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, frame);
    EXPECT_FALSE(frame->OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, &info));

    // A menu item whose command nobody handles shows disabled; the frame's menu owner
    // answers for handled ones.
    QMenu* file = static_cast<QMenuBar*>(frame->GetMenu()->GetWidget())->actions()[0]->menu();
    file->popup(QPoint(0, 0));
    EXPECT_FALSE(file->actions()[0]->isEnabled());  // Load: handled by the programs' frames only
    EXPECT_TRUE(file->actions()[3]->isEnabled());   // Exit: the application's
    file->hide();

    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A plain child window that writes down the mouse and key messages it hears.
class CListeningWnd : public CWnd
{
public:
    struct Heard
    {
        UINT message;
        UINT nFlags;
        CPoint point;
        short zDelta;
        UINT nChar;
        friend bool operator==(const Heard&, const Heard&) = default;
    };
    std::vector<Heard> heard;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) { heard.push_back({WM_LBUTTONDOWN, nFlags, point, 0, 0}); }
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point) { heard.push_back({WM_LBUTTONUP, nFlags, point, 0, 0}); }
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point) { heard.push_back({WM_RBUTTONDOWN, nFlags, point, 0, 0}); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) { heard.push_back({WM_MOUSEMOVE, nFlags, point, 0, 0}); }
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint)
    {
        heard.push_back({WM_MOUSEWHEEL, nFlags, CPoint(), zDelta, 0});
        return TRUE;
    }
    afx_msg void OnMouseHWheel(UINT nFlags, short zDelta, CPoint) { heard.push_back({WM_MOUSEHWHEEL, nFlags, CPoint(), zDelta, 0}); }
    afx_msg void OnKeyDown(UINT nChar, UINT, UINT nFlags) { heard.push_back({WM_KEYDOWN, nFlags, CPoint(), 0, nChar}); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListeningWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEHWHEEL()
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST(EventMessages, MouseWheelAndKeysReachTheWindowAsItsMessages)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    CListeningWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 200, 100), frame, 1000));
    QWindow* surface = wnd.GetSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->devicePixelRatio(), 1.0);

    using Heard = CListeningWnd::Heard;
    const QPointF at(10.75, 7.25);  // inside device pixel 10, 7
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = {}) {
        return std::make_unique<QMouseEvent>(type, at, surface->mapToGlobal(at), button, buttons, keys);
    };
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers keys = {}) {
        return std::make_unique<QWheelEvent>(at, surface->mapToGlobal(at), QPoint(), angle, Qt::NoButton, keys, Qt::NoScrollPhase, false);
    };
    const auto key = [](int code, bool repeat = false) {
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, code, Qt::NoModifier, QString(), repeat);
    };
    struct Case
    {
        const char* what;
        std::unique_ptr<QEvent> event;
        std::vector<Heard> expected;
    };
    Case cases[] = {
        {"left press with Shift", mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier),
         {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, CPoint(10, 7), 0, 0}}},
        {"second click of a double click", mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton),
         {{WM_LBUTTONDOWN, MK_LBUTTON, CPoint(10, 7), 0, 0}}},
        {"move holding left and Ctrl", mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier),
         {{WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, CPoint(10, 7), 0, 0}}},
        {"left release", mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton), {{WM_LBUTTONUP, 0, CPoint(10, 7), 0, 0}}},
        {"right press holding left", mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton),
         {{WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, CPoint(10, 7), 0, 0}}},
        {"middle press", mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton), {}},
        {"two notches towards the user", wheel(QPoint(0, -240)), {{WM_MOUSEWHEEL, 0, CPoint(), -240, 0}}},
        {"a notch away with Shift", wheel(QPoint(0, 120), Qt::ShiftModifier), {{WM_MOUSEWHEEL, MK_SHIFT, CPoint(), 120, 0}}},
        {"tilted left", wheel(QPoint(120, 0)), {{WM_MOUSEHWHEEL, 0, CPoint(), -120, 0}}},
        {"Left", key(Qt::Key_Left), {{WM_KEYDOWN, 0, CPoint(), 0, VK_LEFT}}},
        {"Page Down held", key(Qt::Key_PageDown, true), {{WM_KEYDOWN, KF_REPEAT, CPoint(), 0, VK_NEXT}}},
        {"Home", key(Qt::Key_Home), {{WM_KEYDOWN, 0, CPoint(), 0, VK_HOME}}},
        {"A", key(Qt::Key_A), {{WM_KEYDOWN, 0, CPoint(), 0, 'A'}}},
        {"F6", key(Qt::Key_F6), {{WM_KEYDOWN, 0, CPoint(), 0, VK_F6}}},
        {"Escape, which no program hears", key(Qt::Key_Escape), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        wnd.heard.clear();
        QCoreApplication::sendEvent(surface, c.event.get());
        EXPECT_EQ(wnd.heard, c.expected);
    }
    // The border around the client area is not the client area.
    wnd.heard.clear();
    QMouseEvent onBorder(QEvent::MouseButtonPress, QPointF(0, 0), wnd.GetWidget()->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                         Qt::LeftButton, {});
    QCoreApplication::sendEvent(wnd.GetWidget(), &onBorder);
    EXPECT_TRUE(wnd.heard.empty());
    // A desktop focuses the top-level window: keys reach the widget around the surface then.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.GetWidget(), &end);
    EXPECT_EQ(wnd.heard, (std::vector<Heard>{{WM_KEYDOWN, 0, CPoint(), 0, VK_END}}));

    wnd.DestroyWindow();
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(EventMessages, DroppedFilesAreReadBackInOrderAndCut)
{
    HDROP__ drop{{CString(u"/a/first.bmp"), CString(u"/b/second.bmp")}};
    EXPECT_EQ(DragQueryFile(&drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(&drop, 1, nullptr, 0), 13u);
    struct Case
    {
        UINT file;
        UINT size;
        UINT copied;
        std::u16string text;
    };
    const Case cases[] = {
        {0, 64, 12, u"/a/first.bmp"},
        {1, 14, 13, u"/b/second.bmp"},
        {1, 6, 5, u"/b/se"},
        {1, 1, 0, u""},
        {2, 64, 0, u"unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::u16string buffer(64, u'#');
        buffer.replace(0, 10, u"unchanged");
        buffer[9] = u'\0';
        EXPECT_EQ(DragQueryFile(&drop, c.file, buffer.data(), c.size), c.copied);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    }
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST(CommandLine, FileHelpVersionAndMistakes)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int command;
        std::string file;   // FileOpen's
        std::string error;  // AppUsageError's
    };
    const Case cases[] = {
        {{}, CCommandLineInfo::FileNothing, "", ""},
        {{"photo.bmp"}, CCommandLineInfo::FileOpen, "photo.bmp", ""},
        {{"-"}, CCommandLineInfo::FileOpen, "-", ""},
        {{"--", "--help"}, CCommandLineInfo::FileOpen, "--help", ""},
        {{"--help"}, CCommandLineInfo::AppHelp, "", ""},
        {{"-h"}, CCommandLineInfo::AppHelp, "", ""},
        {{"photo.bmp", "--version"}, CCommandLineInfo::AppVersion, "", ""},
        {{"--version", "--bogus"}, CCommandLineInfo::AppVersion, "", ""},
        {{"--bogus", "--help"}, CCommandLineInfo::AppUsageError, "", "unknown option '--bogus'"},
        {{"-platform", "xcb"}, CCommandLineInfo::AppUsageError, "", "unknown option '-platform'"},
        {{"a.bmp", "b.bmp"}, CCommandLineInfo::AppUsageError, "", "more than one file given"},
    };
    CWinApp* app = AfxGetApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments[0]);
        app->m_arguments = c.arguments;
        CCommandLineInfo info;
        app->ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        if (c.command == CCommandLineInfo::FileOpen) {
            EXPECT_EQ(info.m_strFileName.ToUtf8(), c.file);
        }
        EXPECT_EQ(info.m_strError, c.error);
    }
    app->m_arguments.clear();
}

// A frame whose window cannot be made: it deletes itself before its window exists.
class CRefusingFrame : public CFrameWnd
{
public:
    static int deleted;
    ~CRefusingFrame() override { ++deleted; }
    BOOL PreCreateWindow(CREATESTRUCT&) override { return FALSE; }
};
int CRefusingFrame::deleted = 0;

TEST(FrameCreation, AFrameThatCouldNotBeMadeIsNoLongerTheMainWindow)
{
    CWinApp* app = AfxGetApp();
    ASSERT_EQ(app->m_pMainWnd, nullptr);
    auto* frame = new CRefusingFrame;
    app->m_pMainWnd = frame;
    EXPECT_FALSE(frame->LoadFrame(IDR_MAINFRAME));
    EXPECT_EQ(CRefusingFrame::deleted, 1);
    // What the start-up would destroy after a failed InitInstance: nothing.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

TEST(ModalQuestions, AQuestionDuringALongCommandShowsTheNormalCursor)
{
    CQtModalPresenter presenter;
    const CWaitCursor wait;
    Qt::CursorShape asking = Qt::BlankCursor;
    EXPECT_TRUE(WithModalWindow([&] { presenter.ShowMessage(u"Cannot open a file!", MB_ICONERROR); },
                                [&](QWidget* box) {
                                    asking = QGuiApplication::overrideCursor()->shape();
                                    box->close();
                                }));
    EXPECT_EQ(asking, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

TEST(FileDialog, TitleDropsTheFolderAndOnlyTheLastExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/lena.bmp", "lena"},    {"/tmp/my.photo.bmp", "my.photo"}, {"/a.b/noext", "noext"},
        {"/x/name.", "name"},            {"/x/.hidden", ""},                {"plain.bmp", "plain"},
        // An extension has no space; a space before the last dot is the name's.
        {"/p/photo.bmp copy", "photo.bmp copy"}, {"/p/scan.v2 final", "scan.v2 final"},
        {"/my pics/my photo.bmp", "my photo"},
    };
    // An ASSERT ends the row, not the test.
    const auto chosen = [](const std::string& path, const std::string& title) {
        ScriptedPresenter presenter;
        presenter.script.push_back({IDOK, path, 0});
        CFileDialog dialog(FALSE, u"bmp", u"lena_restored", OFN_OVERWRITEPROMPT, u"Bitmap Images (*.bmp)|*.bmp||");
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName().ToUtf8(), path);
        EXPECT_EQ(AfxGetFileTitle(dialog.GetPathName()).ToUtf8(), title);
        ASSERT_EQ(presenter.asked.size(), 1u);
        EXPECT_FALSE(presenter.asked[0].file.bOpenFileDialog);
        EXPECT_EQ(presenter.asked[0].file.strDefExt.ToUtf8(), "bmp");
        EXPECT_EQ(presenter.asked[0].text, "lena_restored");
        EXPECT_EQ(presenter.asked[0].flags, OFN_OVERWRITEPROMPT);
    };
    for (const auto& [path, title] : cases) {
        SCOPED_TRACE(path);
        chosen(path, title);
    }
    ScriptedPresenter cancelling;
    CFileDialog dialog(TRUE, nullptr, nullptr, 0, u"Bitmap Images (*.bmp)|*.bmp||");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetPathName().IsEmpty());
}

TEST(FileDialog, FiltersTakeQtsForm)
{
    EXPECT_EQ(CQtModalPresenter::NameFilters(u"Bitmap Images (*.bmp)|*.bmp||"), QStringList{"Bitmap Images (*.bmp)"});
    EXPECT_EQ(CQtModalPresenter::NameFilters(u"Text|*.txt;*.log|All Files (*.*)|*.*||"),
              (QStringList{"Text (*.txt *.log)", "All Files (*.*)"}));
    EXPECT_TRUE(CQtModalPresenter::NameFilters(u"").isEmpty());
}

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundingHalfAway)
{
    // Base units 7 x 13: x * 7 / 4, y * 13 / 8.
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(0, 0, 249, 70), 7, 13), CRect(0, 0, 436, 114));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(7, 7, 27, 27), 7, 13), CRect(12, 11, 47, 44));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(2, 4, 6, 12), 6, 16), CRect(3, 8, 9, 24));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(-2, -4, 0, 0), 6, 16), CRect(-3, -8, 0, 0));
}

}  // namespace
