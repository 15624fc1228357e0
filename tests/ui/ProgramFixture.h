#pragma once
// The fixture of the window tests: the program started in-process through its real
// InitInstance with a scripted modal presenter, and helpers to reach its menus, bars and
// commands and to read its view back from the screen.

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWinApp.h"
#include "shared/shell/CShellFrame.h"
#include "shared/shell/Resource.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->GetWidget()));
        Idle();
    }

    void TearDown() override
    {
        if (CWnd* main = AfxGetMainWnd())
            main->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the event loop until it has nothing left to do and waits, which is when the
    // idle-time command states are applied.
    static void Idle()
    {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QMainWindow* Window() const { return static_cast<QMainWindow*>(frame->GetWidget()); }
    QMenuBar* MenuBar() const { return static_cast<QMenuBar*>(frame->GetMenu()->GetWidget()); }
    QMenu* Popup(int index) const { return MenuBar()->actions().at(index)->menu(); }
    QAction* Item(int popup, const QString& text) const
    {
        for (QAction* action : Popup(popup)->actions())
            if (action->text() == text)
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
    // Right-clicks the view at a client point (device pixels) and hands the popup that opens
    // to `inspect`, which must close it.
    void RightClickView(QPoint devicePoint, const std::function<void(QMenu*)>& inspect)
    {
        CSurfaceWindow* surface = frame->View().GetSurface();
        const double ratio = surface->devicePixelRatio();
        bool seen = false;
        QTimer::singleShot(50, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            seen = popup != nullptr;
            if (popup)
                inspect(popup);
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
        });
        QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(qRound(devicePoint.x() / ratio), qRound(devicePoint.y() / ratio)));
        EXPECT_TRUE(seen);
    }

    // Runs a command as a menu item, a toolbar button or the popup does: only while enabled.
    void Command(UINT nID) { frame->SendMessage(WM_COMMAND, nID); }

    // Resizes the frame so that the view's client area is width x height device pixels.
    void SetClientSize(int width, int height)
    {
        CChildView& view = frame->View();
        const double ratio = view.GetSurface()->devicePixelRatio();
        CRect client;
        view.GetClientRect(&client);
        const QSize delta(qRound((width - client.Width()) / ratio), qRound((height - client.Height()) / ratio));
        Window()->resize(Window()->size() + delta);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            view.GetClientRect(&client);
            return client.Width() == width && client.Height() == height;
        }, 2000)) << client.Width() << "x" << client.Height();
        Idle();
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
    // position on `background` (an image without pixels: the background alone).
    std::size_t WrongPixels(const std::vector<std::uint32_t>& pixels, const CRgbaImage& image, COLORREF background)
    {
        CRect client;
        frame->View().GetClientRect(&client);
        const int clientWidth = client.Width();
        const int clientHeight = client.Height();
        const int imageWidth = image.m_pData ? image.m_nWidth : 0;
        const int imageHeight = image.m_pData ? image.m_nHeight : 0;
        const CPoint raster = CChildView::RasterPosition(clientWidth, clientHeight, image.m_nWidth, image.m_nHeight);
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
    // Same size and every byte of every pixel, alpha included.
    static bool SamePixels(const CRgbaImage& a, const CRgbaImage& b)
    {
        return a.m_pData && b.m_pData && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
               std::memcmp(a.m_pData, b.m_pData, static_cast<std::size_t>(a.m_nWidth) * a.m_nHeight * 4) == 0;
    }

    TempDir dir;
};
