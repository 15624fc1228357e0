#pragma once
// The fixture of the window tests: the program started in-process through its real
// InitInstance with a scripted modal presenter, and helpers to reach its menus, bars and
// commands and to read its view back from the screen.

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWinApp.h"
#include "shared/resources/Resource.h"
#include "shared/shell/CShellFrame.h"
#include "shared/image/ReducedImage.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/ScriptedPresenter.h"
#include "tests/ui/WindowWait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AfxGetApp()->InitInstance());
        frame = dynamic_cast<CShellFrame*>(AfxGetMainWnd());
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->GetWidget(), kPatienceMs));
        Idle();
    }

    void TearDown() override
    {
        SetCommandLine({});
        if (CWnd* main = AfxGetMainWnd())
            main->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The command line as the program's entry would have parsed it.
    static void SetCommandLine(const std::vector<std::string>& arguments)
    {
        CWinApp* app = AfxGetApp();
        app->m_arguments = arguments;
        app->m_cmdInfo = CCommandLineInfo();
        app->ParseCommandLine(app->m_cmdInfo);
    }

    // Ends the program's window and starts it again with these command-line arguments.
    void Restart(const std::vector<std::string>& arguments)
    {
        AfxGetMainWnd()->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetCommandLine(arguments);
        ASSERT_TRUE(AfxGetApp()->InitInstance());
        SetCommandLine({});
        frame = dynamic_cast<CShellFrame*>(AfxGetMainWnd());
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->GetWidget(), kPatienceMs));
    }

    // What the message loop does when it runs out of messages: handles the events waiting,
    // then runs the idle-time command-state pass once.
    static void Idle()
    {
        QCoreApplication::processEvents();
        AfxGetApp()->OnIdle();
    }

    // The program's own words, from its resource data, which ResourcesTest holds word for word.
    static const CResourceSet& Resources() { return AfxGetResourceHandle(); }
    static std::string Utf8(LPCTSTR text) { return CString(text).ToUtf8(); }
    static std::string Utf8(std::u16string_view text) { return CString(text).ToUtf8(); }
    static std::string Utf8(const QString& text) { return text.toStdString(); }
    static std::string IdleText() { return Utf8(Resources().FindString(AFX_IDS_IDLEMESSAGE)); }
    static std::string Prompt(UINT nID) { return Utf8(Resources().FindCommandStrings(nID).prompt); }
    static std::string Tooltip(UINT nID) { return Utf8(Resources().FindCommandStrings(nID).tooltip); }
    // The menu bar of the resources, one line per item: "popup/item", "popup/-" for a separator.
    static std::vector<std::string> ResourceMenuLines()
    {
        std::vector<std::string> lines;
        for (const CMenuItemResource& popup : Resources().FindMenu(IDR_MAINFRAME)->popups)
            for (const CMenuItemResource& item : popup.items)
                lines.push_back(Utf8(popup.text) + "/" + (item.IsSeparator() ? "-" : Utf8(item.text)));
        return lines;
    }

    QMainWindow* Window() const { return static_cast<QMainWindow*>(frame->GetWidget()); }
    QMenuBar* MenuBar() const { return static_cast<QMenuBar*>(frame->GetMenu()->GetWidget()); }
    QMenu* Popup(int index) const { return MenuBar()->actions().at(index)->menu(); }
    // The menu bar's item for command nID.
    QAction* MenuItem(UINT nID) const
    {
        for (QAction* popup : MenuBar()->actions())
            for (QAction* action : popup->menu()->actions())
                if (!action->isSeparator() && action->data().toUInt() == nID)
                    return action;
        return nullptr;
    }
    QAction* Button(UINT nID) const
    {
        for (int i = 0; i < frame->ToolBar().GetCount(); ++i)
            if (frame->ToolBar().GetItemID(i) == nID)
                return frame->ToolBar().GetItemAction(i);
        return nullptr;
    }
    std::string Status() const { return frame->StatusBar().GetPaneText(0).ToUtf8(); }
    std::string Title() const
    {
        CString title;
        frame->GetWindowText(title);
        return title.ToUtf8();
    }
    // Opens a popup of the menu bar as the user would, reads its items' states, closes it.
    std::vector<std::pair<bool, bool>> StatesWhenOpened(int popup) const
    {
        QMenu* menu = Popup(popup);
        menu->popup(Window()->mapToGlobal(QPoint(10, 10)));
        std::vector<std::pair<bool, bool>> states;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                states.push_back({action->isEnabled(), action->isChecked()});
        menu->hide();
        return states;
    }
    // Right-clicks the view at a client pixel (device pixels), as the display reports a press
    // there at any scale, and hands the popup that opens to `inspect` once it is on the screen.
    void RightClickView(QPoint devicePoint, const std::function<void(QMenu*)>& inspect)
    {
        CSurfaceWindow* surface = frame->View().GetSurface();
        const QPointF local = QPointF(devicePoint) / surface->devicePixelRatio();
        const bool seen = WithPopup(
            [&] {
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, local, surface->mapToGlobal(local), Qt::RightButton,
                                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, {});
                    QCoreApplication::sendEvent(surface, &event);
                }
            },
            [&](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(menu, nullptr);
                inspect(menu);
            });
        EXPECT_TRUE(seen);
    }

    // Presses a key as the keyboard does: into the active main window, where Qt hands it to the
    // widget it has focused.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focus = Keyboard();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    // The widget that has the keyboard once the main window is active.
    QWidget* Keyboard()
    {
        if (!Window()->isActiveWindow()) {
            Window()->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(Window(), kPatienceMs));
        }
        return QApplication::focusWidget();
    }

    // Runs a command as a menu item, a toolbar button or the popup does: only while enabled.
    void Command(UINT nID) { frame->SendMessage(WM_COMMAND, nID); }

    // Resizes the frame so that the view's client area is width x height device pixels, or the
    // nearest size the display's scale allows (at 1.5 no window is 400 pixels wide); checks
    // take the size from the view.
    void SetClientSize(int width, int height)
    {
        CChildView& view = frame->View();
        CSurfaceWindow* surface = view.GetSurface();
        const double ratio = surface->devicePixelRatio();
        const QSize logical(LogicalLength(width, ratio), LogicalLength(height, ratio));
        const QSize device(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
        Window()->resize(Window()->size() + logical - surface->size());
        CRect client;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            view.GetClientRect(&client);
            return client.Width() == device.width() && client.Height() == device.height();
        }, kPatienceMs)) << client.Width() << "x" << client.Height() << " for " << device.width() << "x" << device.height();
        Idle();
    }
    // The length in Qt's device-independent units whose device length comes nearest `device`.
    static int LogicalLength(int device, double ratio)
    {
        int best = qRound(device / ratio);
        for (int candidate : {qFloor(device / ratio), qCeil(device / ratio)})
            if (std::abs(qRound(candidate * ratio) - device) < std::abs(qRound(best * ratio) - device))
                best = candidate;
        return best;
    }

    // Draws, then reads the client area back from the screen.
    std::vector<std::uint32_t> DrawAndRead()
    {
        frame->View().DrawImage();
        return ReadClient();
    }

    // The client area as it is on the screen now, top row first, device pixels.
    std::vector<std::uint32_t> ReadClient()
    {
        CSurfaceWindow* surface = frame->View().GetSurface();
        const QImage shot = surface->screen()->grabWindow(surface->winId()).toImage().convertToFormat(QImage::Format_RGBA8888);
        CRect client;
        frame->View().GetClientRect(&client);
        EXPECT_EQ(shot.size(), QSize(client.Width(), client.Height()));
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(client.Width()) * client.Height());
        for (int y = 0; y < client.Height() && y < shot.height(); ++y)
            std::memcpy(&pixels[static_cast<std::size_t>(y) * client.Width()], shot.constScanLine(y),
                        static_cast<std::size_t>(std::min(client.Width(), shot.width())) * 4);
        return pixels;
    }

    // Pixels of the client area that are not what the view draws: `image` at its raster
    // position, moved by `scroll` (the view looks that far right and down), on `background`
    // (an image without pixels: the background alone).
    std::size_t WrongPixels(const std::vector<std::uint32_t>& pixels, const CRgbaImage& image, COLORREF background,
                            CPoint scroll = CPoint())
    {
        CRect client;
        frame->View().GetClientRect(&client);
        const int clientWidth = client.Width();
        const int clientHeight = client.Height();
        const int imageWidth = image.m_pData ? image.m_nWidth : 0;
        const int imageHeight = image.m_pData ? image.m_nHeight : 0;
        CPoint raster = CChildView::RasterPosition(clientWidth, clientHeight, image.m_nWidth, image.m_nHeight);
        raster.x -= scroll.x;
        raster.y += scroll.y;
        const std::uint32_t back = Rgba(GetRValue(background), GetGValue(background), GetBValue(background));
        std::size_t wrong = 0;
        for (int row = 0; row < clientHeight; ++row) {
            for (int x = 0; x < clientWidth; ++x) {
                // Image row j covers the window row raster.y - 1 - j counted from the bottom,
                // which is row clientHeight - raster.y + j from the top.
                const int i = x - raster.x;
                const int j = row - (clientHeight - raster.y);
                const bool inImage = i >= 0 && i < imageWidth && j >= 0 && j < imageHeight;
                const std::uint32_t expected = inImage ? image.m_pData[j * imageWidth + i] : back;
                wrong += pixels.at(static_cast<std::size_t>(row) * clientWidth + x) != expected;
            }
        }
        return wrong;
    }

    // Zooms by `steps` presses of Ctrl+`zoom`, then scrolls off the corner with End and `arrow`,
    // so that a command can be seen to keep both; checks the view reached `scale` and moved, and
    // sets `moved` to where it scrolled.
    void ZoomAndScroll(int steps, Qt::Key zoom, Qt::Key arrow, const CViewScale& scale, CPoint& moved)
    {
        for (int i = 0; i < steps; ++i)
            PressKey(zoom, Qt::ControlModifier);
        PressKey(Qt::Key_End);
        PressKey(arrow);
        moved = frame->View().GetScrollPosition();
        ASSERT_EQ(frame->View().GetScale(), scale);
        ASSERT_GT(moved.x, 0);
        ASSERT_GT(moved.y, 0);
    }

    // Client pixels that are not `image` as the view shows it now: at its scale (each pixel a
    // square, or the means of squares) and position, on the first background.
    std::size_t MisdrawnAtScale(const CRgbaImage& image)
    {
        const CViewScale scale = frame->View().GetScale();
        CRgbaImage scaled;
        if (scale.Reduction() > 1) {
            EXPECT_TRUE(ReduceImage(image, scale.Reduction(), scaled));
        } else {
            const int n = scale.Enlargement();
            EXPECT_TRUE(scaled.Create(image.m_nWidth * n, image.m_nHeight * n));
            for (int y = 0; y < scaled.m_nHeight; ++y)
                for (int x = 0; x < scaled.m_nWidth; ++x)
                    scaled.m_pData[y * scaled.m_nWidth + x] = image.m_pData[(y / n) * image.m_nWidth + x / n];
        }
        return WrongPixels(ReadClient(), scaled, RGB(255, 245, 221), frame->View().GetScrollPosition());
    }

    CShellFrame* frame = nullptr;
    ScriptedPresenter presenter;
};

// Commands on files: a private folder, pictures written into it, loads through the scripted
// open dialog.
class CommandTest : public ProgramTest
{
protected:
    // Writes the picture as a BMP file into the folder; its path.
    std::string WriteBmp(const std::string& name, const CRgbaImage& picture)
    {
        EXPECT_TRUE(picture.SaveBmp(dir.WidePath(name)));
        return dir.Path(name);
    }
    // Load, with the open dialog answering `path`.
    void Load(const std::string& path)
    {
        presenter.script.push_back({IDOK, path, 0});
        Command(ID_FILE_LOAD);
    }

    TempDir dir;
};
