// The program's window as the user meets it, started in-process through its real
// InitInstance: title, bars, menus, command states, accelerators, popup, About box, and what
// the view draws, read back from the screen.

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWinApp.h"
#include "shared/shell/CShellFrame.h"
#include "shared/shell/Resource.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Opaque pixels of an icon at a size: a glyph that lost its picture has none.
int OpaquePixels(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    return opaque;
}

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

    CShellFrame* frame = nullptr;
    ScriptedPresenter presenter;
};

TEST_F(ProgramTest, StartsTitledWithReadyAndBothBarsDockedAsCreated)
{
    EXPECT_EQ(Title(), Expected().title);
    EXPECT_EQ(Status(), "Ready");
    EXPECT_EQ(Window()->toolBarArea(static_cast<QToolBar*>(frame->ToolBar().GetWidget())), Qt::TopToolBarArea);
    EXPECT_TRUE(frame->ToolBar().IsVisible());
    EXPECT_TRUE(frame->StatusBar().IsVisible());
    EXPECT_EQ(frame->StatusBar().GetCount(), 1);
    EXPECT_EQ(Window()->centralWidget(), frame->View().GetWidget());
    // The view has the sunken edge, the frame none.
    EXPECT_TRUE(frame->View().GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(frame->View().GetStyle() & WS_BORDER);
    EXPECT_FALSE(frame->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_EQ(frame->View().m_pImage, &frame->ShownImage());
    EXPECT_EQ(OpaquePixels(Window()->windowIcon(), 32), 32 * 32);
    EXPECT_EQ(OpaquePixels(Window()->windowIcon(), 16), 16 * 16);
    EXPECT_EQ(Utf8(QCoreApplication::applicationName()), Utf8(QString::fromUtf16(AfxGetApp()->m_pszAppName)));
}

TEST_F(ProgramTest, MenuHasTheItemsInOrder)
{
    std::vector<std::string> lines;
    for (QAction* popup : MenuBar()->actions())
        for (QAction* item : popup->menu()->actions())
            lines.push_back(Utf8(popup->text()) + "/" + (item->isSeparator() ? "-" : Utf8(item->text())));
    EXPECT_EQ(lines, Expected().menu);
}

TEST_F(ProgramTest, ToolBarHasTheButtonsGapTooltipsAndPrompts)
{
    std::vector<UINT> ids;
    for (int i = 0; i < frame->ToolBar().GetCount(); ++i)
        ids.push_back(frame->ToolBar().GetItemID(i));
    EXPECT_EQ(ids, Expected().toolBar);

    auto* bar = static_cast<QToolBar*>(frame->ToolBar().GetWidget());
    std::size_t button = 0;
    for (int i = 0; i < frame->ToolBar().GetCount(); ++i) {
        QAction* action = frame->ToolBar().GetItemAction(i);
        if (frame->ToolBar().GetItemID(i) == ID_SEPARATOR) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        ASSERT_LT(button, Expected().tooltips.size());
        EXPECT_EQ(Utf8(action->toolTip()), Expected().tooltips[button]);
        // Light grey shows as the button face; the rest of the glyph is drawn.
        const int opaque = OpaquePixels(action->icon(), 16);
        EXPECT_GT(opaque, 0);
        EXPECT_LT(opaque, 16 * 16);

        // Resting on the button shows its prompt; leaving it brings back "Ready".
        QWidget* widget = bar->widgetForAction(action);
        QTest::mouseMove(widget, widget->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == Expected().prompts[button]; }, 1000))
            << Status() << " for " << Expected().prompts[button];
        QTest::mouseMove(frame->View().GetWidget(), frame->View().GetWidget()->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == "Ready"; }, 1000)) << Status();
        ++button;
    }
}

TEST_F(ProgramTest, HighlightedMenuItemShowsItsPromptUntilTheMenuCloses)
{
    QMenu* file = Popup(0);
    file->popup(Window()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(Item(0, "E&xit"));
    EXPECT_EQ(Status(), "Quit the application");
    file->hide();
    EXPECT_EQ(Status(), "Ready");
}

TEST_F(ProgramTest, SaveAndImageCommandAreDisabledUntilAnImageHasPixels)
{
    // Menu: Load, Save (disabled), Exit; Set: Background, image command (disabled).
    EXPECT_EQ(StatesWhenOpened(0), (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, false}}));
    EXPECT_EQ(StatesWhenOpened(2), (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
    EXPECT_TRUE(Button(ID_FILE_LOAD)->isEnabled());
    EXPECT_FALSE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(ID_SET_BACKGROUND)->isEnabled());
    EXPECT_FALSE(Button(Expected().imageCommand)->isEnabled());
    RightClickView(QPoint(20, 20), [](QMenu* popup) {
        ASSERT_EQ(popup->actions().size(), 2);
        EXPECT_TRUE(popup->actions()[0]->isEnabled());
        EXPECT_FALSE(popup->actions()[1]->isEnabled());
    });

    GiveImagePixels();
    Idle();
    EXPECT_TRUE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(Expected().imageCommand)->isEnabled());
    EXPECT_EQ(StatesWhenOpened(2), (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
}

TEST_F(ProgramTest, ViewItemsToggleTheBarsAndTheirCheckMarks)
{
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
    Item(1, "&Toolbar")->trigger();
    EXPECT_FALSE(frame->ToolBar().IsVisible());
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    Item(1, "&Status Bar")->trigger();
    EXPECT_FALSE(frame->StatusBar().IsVisible());
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    Item(1, "&Toolbar")->trigger();
    Item(1, "&Status Bar")->trigger();
    EXPECT_TRUE(frame->ToolBar().IsVisible());
    EXPECT_TRUE(frame->StatusBar().IsVisible());
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
}

TEST_F(ProgramTest, TheTenAcceleratorsAreBoundAndChangeNothing)
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT nID;
    };
    const Key keys[] = {
        {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},       {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},
        {Qt::Key_Backspace, Qt::AltModifier, ID_EDIT_UNDO},   {Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},           {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
        {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},  {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
        {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},        {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
    };
    std::vector<std::pair<int, UINT>> bound;
    for (QAction* action : Window()->actions())
        bound.push_back({action->shortcut()[0].toCombined(), action->data().toUInt()});
    std::vector<std::pair<int, UINT>> expected;
    for (const Key& k : keys)
        expected.push_back({QKeyCombination(k.modifiers, k.key).toCombined(), k.nID});
    EXPECT_EQ(bound, expected);

    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    for (const Key& k : keys) {
        QTest::keyClick(Window(), k.key, k.modifiers);
        Idle();
    }
    EXPECT_EQ(Title(), Expected().title);
    EXPECT_EQ(Status(), "Ready");
    EXPECT_TRUE(frame->ToolBar().IsVisible());
    EXPECT_TRUE(frame->StatusBar().IsVisible());
    EXPECT_EQ(frame->ShownImage().m_pData, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_TRUE(presenter.asked.empty());
}

TEST_F(ProgramTest, ActivatingTheWindowPutsTheFocusOnTheView)
{
    frame->StatusBar().GetWidget()->setFocusPolicy(Qt::StrongFocus);
    frame->StatusBar().GetWidget()->setFocus();
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return CWnd::GetFocus() == &frame->View(); }, 1000));
}

TEST_F(ProgramTest, RightButtonPopupHoldsTheSetItemsAtThePressedPixel)
{
    const QPoint pressed(37, 23);
    RightClickView(pressed, [&](QMenu* popup) {
        EXPECT_EQ(popup, Popup(2));
        std::vector<std::string> texts;
        for (QAction* action : popup->actions())
            texts.push_back(Utf8(action->text()));
        EXPECT_EQ(texts, (std::vector<std::string>{Expected().menu[6].substr(5), Expected().menu[7].substr(5)}));
        // Top-left corner at the pressed pixel of the client area.
        QWidget* client = frame->View().GetWidget()->findChild<QWidget*>();
        const double ratio = client->devicePixelRatioF();
        const QPoint expected = client->mapToGlobal(QPoint(0, 0)) + QPoint(qRound(pressed.x() / ratio), qRound(pressed.y() / ratio));
        EXPECT_EQ(popup->geometry().topLeft(), expected);
    });
    EXPECT_EQ(Status(), "Ready");
}

TEST_F(ProgramTest, AboutBoxShowsTheProgramAndClosesWithOkEnterOrEsc)
{
    const std::vector<std::function<void(QDialog*)>> closers = {
        [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        bool seen = false;
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(Utf8(box->windowTitle()), Expected().aboutCaption);
            std::vector<std::string> texts;
            bool icon = false;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->pixmap().isNull())
                    icon = true;
                else
                    texts.push_back(Utf8(label->text()));
            }
            EXPECT_TRUE(icon);
            EXPECT_EQ(texts, Expected().aboutTexts);
            auto* ok = box->findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(Utf8(ok->text()), "OK");
            EXPECT_TRUE(ok->isDefault());
            EXPECT_TRUE(ok->hasFocus());
            // Every text fits its line.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->pixmap().isNull()) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << Utf8(label->text());
                }
            }
            close(box);
        });
        Item(3, QString::fromStdString(Expected().menu[8].substr(6)))->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Title(), Expected().title);
    }
}

TEST_F(ProgramTest, ExitAndTheCloseButtonEndTheMainWindow)
{
    Item(0, "E&xit")->trigger();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);

    ASSERT_TRUE(AfxGetApp()->InitInstance());
    QWidget* window = AfxGetMainWnd()->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_FALSE(window->isVisible());
}

// Drawing: the view's client area read back from the screen after DrawImage.
class ViewDrawingTest : public ProgramTest
{
protected:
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

    // Draws, then reads the client area back from the screen, top row first, device pixels.
    std::vector<std::uint32_t> DrawAndRead()
    {
        frame->View().DrawImage();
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
};

TEST_F(ViewDrawingTest, WithoutAnImageEveryPixelIsTheBackground)
{
    SetClientSize(400, 300);
    for (COLORREF background : {RGB(255, 245, 221), RGB(10, 200, 30)}) {
        frame->View().m_crBackground = background;
        const std::vector<std::uint32_t> pixels = DrawAndRead();
        const std::uint32_t expected = Rgba(GetRValue(background), GetGValue(background), GetBValue(background));
        std::size_t wrong = 0;
        for (std::uint32_t p : pixels)
            wrong += p != expected;
        EXPECT_EQ(wrong, 0u) << std::hex << background << " first " << pixels[0];
    }
}

TEST_F(ViewDrawingTest, TheImageLandsAtTheRasterPositionAndIsCutOffAtTheEdges)
{
    struct Case
    {
        int clientWidth, clientHeight, imageWidth, imageHeight;
    };
    const Case cases[] = {
        {400, 300, 100, 50},   // centred
        {400, 300, 640, 480},  // cut off right and bottom
        {400, 300, 399, 10},   // x raised to 1
        {302, 202, 31, 17},    // odd image sizes
    };
    const std::uint32_t background = Rgba(255, 245, 221);
    for (const Case& c : cases) {
        SetClientSize(c.clientWidth, c.clientHeight);
        CRgbaImage& image = frame->ShownImage();
        MakeF(image, c.imageWidth, c.imageHeight);
        const std::vector<std::uint32_t> pixels = DrawAndRead();
        const CPoint raster = CChildView::RasterPosition(c.clientWidth, c.clientHeight, c.imageWidth, c.imageHeight);
        std::size_t wrong = 0;
        for (int row = 0; row < c.clientHeight; ++row) {
            for (int x = 0; x < c.clientWidth; ++x) {
                // Image row j covers the window row raster.y - 1 - j counted from the bottom,
                // which is row clientHeight - raster.y + j from the top.
                const int i = x - raster.x;
                const int j = row - (c.clientHeight - raster.y);
                const bool inImage = i >= 0 && i < c.imageWidth && j >= 0 && j < c.imageHeight;
                const std::uint32_t expected = inImage ? image.m_pData[j * c.imageWidth + i] : background;
                wrong += pixels[static_cast<std::size_t>(row) * c.clientWidth + x] != expected;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.clientWidth << "x" << c.clientHeight << " image " << c.imageWidth << "x" << c.imageHeight;
    }
}

TEST(ChildViewRasterPosition, CentresFittingImagesAndKeepsOthersInside)
{
    struct Case
    {
        int clientWidth, clientHeight, imageWidth, imageHeight;
        CPoint expected;
    };
    const Case cases[] = {
        {400, 300, 100, 50, {149, 175}},
        {400, 300, 640, 480, {1, 299}},
        {400, 300, 399, 10, {1, 155}},
        {400, 300, 0, 0, {199, 150}},
        {1, 1, 5, 5, {1, 0}},
        {400, 300, 398, 300, {1, 299}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChildView::RasterPosition(c.clientWidth, c.clientHeight, c.imageWidth, c.imageHeight), c.expected)
            << c.clientWidth << "x" << c.clientHeight << " image " << c.imageWidth << "x" << c.imageHeight;
}

}  // namespace
