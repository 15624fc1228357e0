// The program's window as the user meets it, started in-process through its real
// InitInstance: title, bars, menus, command states, accelerators, popup, About box, and what
// the view draws, read back from the screen.

#include "tests/ui/DisplayPixels.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ProgramFixture.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Opaque pixels of an icon at a size: a glyph that lost its picture has none.
int OpaquePixels(const QIcon& icon, int size)
{
    // QIcon may return a pixmap smaller than asked for, so this counts over the pixmap's own size,
    // and a short pixmap makes the full-size checks below fail.
    const QImage image = icon.pixmap(size, size).toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    return opaque;
}

TEST_F(ProgramTest, StartsTitledWithReadyAndBothBarsDockedAsCreated)
{
    EXPECT_EQ(Title(), Expected().title);
    EXPECT_EQ(Status(), IdleText());
    // The toolbar must sit in the top dock area of the main window, not floating or docked
    // elsewhere.
    EXPECT_EQ(Window()->toolBarArea(static_cast<QToolBar*>(frame->ToolBar().GetWidget())), Qt::TopToolBarArea);
    EXPECT_TRUE(frame->ToolBar().IsVisible());
    EXPECT_TRUE(frame->StatusBar().IsVisible());
    EXPECT_EQ(frame->StatusBar().GetCount(), 1);
    EXPECT_EQ(Window()->centralWidget(), frame->View().GetWidget());
    // The view has the sunken edge, the frame none.
    EXPECT_TRUE(frame->View().GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(frame->View().GetStyle() & WS_BORDER);
    EXPECT_FALSE(frame->GetExStyle() & WS_EX_CLIENTEDGE);
    // The view holds the frame's image by address, not a copy, so anything written into ShownImage
    // is what the view draws.
    EXPECT_EQ(frame->View().m_pImage, &frame->ShownImage());
    // Every pixel of the window icon is opaque at both sizes, so neither size has lost its picture
    // to transparency.
    EXPECT_EQ(OpaquePixels(Window()->windowIcon(), 32), 32 * 32);
    EXPECT_EQ(OpaquePixels(Window()->windowIcon(), 16), 16 * 16);
    // Qt's application name must match the program's own name string, read through UTF-16.
    EXPECT_EQ(Utf8(QCoreApplication::applicationName()), Utf8(QString::fromUtf16(AfxGetApp()->m_pszAppName)));
    // Named, never used: nothing of the programs is stored anywhere.
    EXPECT_EQ(CString(AfxGetApp()->m_pszRegistryKey).ToUtf8(), "Local AppWizard-Generated Applications");
}

TEST_F(ProgramTest, MenuHasTheItemsInOrder)
{
    // Lines are built in the same "popup/item" and "popup/-" shape as ResourceMenuLines, so the
    // shown menu and the resource menu compare as two plain vectors.
    std::vector<std::string> lines;
    for (QAction* popup : MenuBar()->actions())
        for (QAction* item : popup->menu()->actions())
            lines.push_back(Utf8(popup->text()) + "/" + (item->isSeparator() ? "-" : Utf8(item->text())));
    EXPECT_EQ(lines, ResourceMenuLines());
}

TEST_F(ProgramTest, ToolBarHasTheButtonsGapTooltipsAndPrompts)
{
    std::vector<UINT> ids;
    for (int i = 0; i < frame->ToolBar().GetCount(); ++i)
        ids.push_back(frame->ToolBar().GetItemID(i));
    // Separators are included in both lists, so the gaps must also fall at the same places.
    EXPECT_EQ(ids, Resources().FindToolBar(IDR_MAINFRAME)->items);
    // The last button is the one command that differs between the two programs.
    EXPECT_EQ(ids.back(), Expected().imageCommand);

    auto* bar = static_cast<QToolBar*>(frame->ToolBar().GetWidget());
    for (int i = 0; i < frame->ToolBar().GetCount(); ++i) {
        const UINT nID = frame->ToolBar().GetItemID(i);
        SCOPED_TRACE(testing::Message() << "button " << i << ", command " << nID);
        QAction* action = frame->ToolBar().GetItemAction(i);
        // A gap carries no tooltip, glyph or prompt, so it is checked only for being a separator.
        if (nID == ID_SEPARATOR) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_FALSE(Tooltip(nID).empty());
        EXPECT_EQ(Utf8(action->toolTip()), Tooltip(nID));
        // Light grey shows as the button face; the rest of the glyph is drawn.
        const int opaque = OpaquePixels(action->icon(), 16);
        EXPECT_GT(opaque, 0);
        // Both bounds matter: at least one pixel of the glyph is drawn, and at least one face
        // pixel was turned transparent.
        EXPECT_LT(opaque, 16 * 16);

        // Resting on the button shows its prompt; leaving it brings back the idle text.
        QWidget* widget = bar->widgetForAction(action);
        QTest::mouseMove(widget, widget->rect().center());
        // The prompt arrives through hover events, so the check waits for it rather than reading
        // the pane at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == Prompt(nID); }, kPatienceMs)) << Status() << " for " << Prompt(nID);
        // Moving onto the view leaves the button, which must bring the idle text back.
        QTest::mouseMove(frame->View().GetWidget(), frame->View().GetWidget()->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Status() == IdleText(); }, kPatienceMs)) << Status();
    }
}

TEST_F(ProgramTest, HighlightedMenuItemShowsItsPromptUntilTheMenuCloses)
{
    // Popup 0 is the menu that holds Exit.
    QMenu* file = Popup(0);
    file->popup(Window()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file, kPatienceMs));
    // Highlighting by setActiveAction stands in for the mouse, and the pane is read at once with
    // no wait, so the prompt must be set before the call returns.
    file->setActiveAction(MenuItem(ID_APP_EXIT));
    EXPECT_EQ(Status(), Prompt(ID_APP_EXIT));
    file->hide();
    // Hiding the menu must restore the idle text just as synchronously.
    EXPECT_EQ(Status(), IdleText());
}

TEST_F(ProgramTest, SaveAndImageCommandAreDisabledUntilAnImageHasPixels)
{
    // Menu: Load, Save (disabled), Exit; Set: Background, image command (disabled).
    EXPECT_EQ(StatesWhenOpened(0), (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, false}}));
    // Popup 2 is Set; each pair is (enabled, checked).
    EXPECT_EQ(StatesWhenOpened(2), (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
    EXPECT_TRUE(Button(ID_FILE_LOAD)->isEnabled());
    EXPECT_FALSE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(ID_SET_BACKGROUND)->isEnabled());
    EXPECT_FALSE(Button(Expected().imageCommand)->isEnabled());
    // The right-button popup has the same two items as Set and the same states: Background
    // enabled, the image command disabled.
    RightClickView(QPoint(20, 20), [](QMenu* popup) {
        ASSERT_EQ(popup->actions().size(), 2);
        EXPECT_TRUE(popup->actions()[0]->isEnabled());
        EXPECT_FALSE(popup->actions()[1]->isEnabled());
    });

    GiveImagePixels();
    // Toolbar buttons take their states only in the idle-time pass, so without Idle() the buttons
    // would still show disabled; menu states are read by opening the popup.
    Idle();
    EXPECT_TRUE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(Expected().imageCommand)->isEnabled());
    EXPECT_EQ(StatesWhenOpened(2), (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
}

TEST_F(ProgramTest, ViewItemsToggleTheBarsAndTheirCheckMarks)
{
    // Popup 1 is View: the toolbar and status bar items start enabled and checked, matching the
    // visible bars.
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
    // trigger runs the command at once; the check marks are then read by opening the popup again,
    // as the user would see them.
    MenuItem(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(frame->ToolBar().IsVisible());
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    MenuItem(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(frame->StatusBar().IsVisible());
    EXPECT_EQ(StatesWhenOpened(1), (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    // A second trigger of each item restores both bars.
    MenuItem(ID_VIEW_TOOLBAR)->trigger();
    MenuItem(ID_VIEW_STATUS_BAR)->trigger();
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
    // Ten bindings carry six commands: copy, paste, cut and undo are each bound twice, next and
    // previous pane once each.
    const Key keys[] = {
        {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},       {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},
        {Qt::Key_Backspace, Qt::AltModifier, ID_EDIT_UNDO},   {Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},           {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
        {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},  {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
        {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},        {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
    };
    std::vector<std::pair<int, UINT>> bound;
    // Only the first key of each window action's shortcut is taken, and the comparison is ordered,
    // so the window must hold its actions in the same order as this table.
    for (QAction* action : Window()->actions())
        bound.push_back({action->shortcut()[0].toCombined(), action->data().toUInt()});
    std::vector<std::pair<int, UINT>> expected;
    for (const Key& k : keys)
        expected.push_back({QKeyCombination(k.modifiers, k.key).toCombined(), k.nID});
    EXPECT_EQ(bound, expected);

    // Shortcuts reach the window only while it is active.
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window(), kPatienceMs));
    for (const Key& k : keys) {
        QTest::keyClick(Window(), k.key, k.modifiers);
        // Idle after each press lets any command-state change appear before the next key.
        Idle();
    }
    // None of the keys may change anything: title, status, bars, image, main window, and no dialog
    // asked of the presenter.
    EXPECT_EQ(Title(), Expected().title);
    EXPECT_EQ(Status(), IdleText());
    EXPECT_TRUE(frame->ToolBar().IsVisible());
    EXPECT_TRUE(frame->StatusBar().IsVisible());
    EXPECT_EQ(frame->ShownImage().m_pData, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_TRUE(presenter.asked.empty());
}

TEST_F(ProgramTest, ActivatingTheWindowPutsTheFocusOnTheView)
{
    // The focus is first put on the status bar, so returning it to the view is a real move and not
    // the starting state.
    frame->StatusBar().GetWidget()->setFocusPolicy(Qt::StrongFocus);
    frame->StatusBar().GetWidget()->setFocus();
    // The user turns to another window and back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kPatienceMs));
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window(), kPatienceMs));
    // The focus moves through activation events, so the check waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CWnd::GetFocus() == &frame->View(); }, kPatienceMs));
}

TEST_F(ProgramTest, RightButtonPopupHoldsTheSetItemsAtThePressedPixel)
{
    CSurfaceWindow* surface = frame->View().GetSurface();
    const double ratio = surface->devicePixelRatio();
    // Points are in device pixels and include ones near the top-left corner, so the popup's
    // placement is checked where rounding at a fractional scale shows most.
    for (const QPoint device : {QPoint(37, 23), QPoint(10, 5), QPoint(154, 117), QPoint(6, 131), QPoint(2, 3)}) {
        SCOPED_TRACE(testing::Message() << device.x() << "," << device.y() << " at " << ratio);
        RightClickView(device, [&](QMenu* popup) {
            // The right-button popup is the menu bar's own Set popup, not a copy of it.
            EXPECT_EQ(popup, Popup(2));
            std::vector<std::string> texts;
            for (QAction* action : popup->actions())
                texts.push_back(Utf8(action->text()));
            std::vector<std::string> setItems;
            for (const CMenuItemResource& item : Resources().FindMenu(IDR_MAINFRAME)->popups[2].items)
                setItems.push_back(Utf8(item.text));
            EXPECT_EQ(texts, setItems);
            // Top-left corner at the pressed pixel of the client area, as the display has them.
            const QPoint target = DisplayOrigin(surface->winId()) + device;
            const QPoint shown = DisplayOrigin(popup->winId());
            EXPECT_EQ(shown.x(), target.x());
            EXPECT_EQ(shown.y(), target.y());
        });
    }
    // After every popup has closed, no prompt is left in the status pane.
    EXPECT_EQ(Status(), IdleText());
}

TEST_F(ProgramTest, TheBarsHaveNoMenuOfTheirOwn)
{
    // A right click on the toolbar, the menu bar or the status bar opens nothing.
    for (QWidget* bar : {frame->ToolBar().GetWidget(), static_cast<QWidget*>(MenuBar()), frame->StatusBar().GetWidget()}) {
        SCOPED_TRACE(bar->metaObject()->className());
        bool checked = false;
        QWidget* opened = nullptr;
        // A zero timer runs at the next turn of the event loop, inside any popup's own loop if one
        // opened, so it can record and close that popup instead of the test blocking.
        QTimer::singleShot(0, [&] {
            opened = QApplication::activePopupWidget();
            if (opened)
                opened->close();
            checked = true;
        });
        const QPoint point(bar->width() - 4, bar->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, bar->mapToGlobal(point));
        QApplication::sendEvent(bar, &event);
        // The wait spins the event loop until the timer has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, kPatienceMs));
        EXPECT_EQ(opened, nullptr);
    }
}

TEST_F(ProgramTest, AboutBoxShowsTheProgramAndClosesWithOkEnterOrEsc)
{
    const std::vector<std::function<void(QDialog*)>> closers = {
        [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); },
        [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); },
    };
    // The template's texts: its statics but the icon, in template order, and its one button.
    const CDialogResource* about = Resources().FindDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    std::vector<std::string> aboutTexts;
    std::string okText;
    // The OK item's text is kept apart; the style is masked to its type bits before comparing with
    // SS_ICON, so an icon static is skipped whatever its other style bits are.
    for (const CDialogItemResource& item : about->items) {
        if (item.id == IDOK)
            okText = Utf8(item.text);
        else if ((item.style & 0x1F) != SS_ICON)
            aboutTexts.push_back(Utf8(item.text));
    }
    for (std::size_t k = 0; k < std::size(closers); ++k) {
        SCOPED_TRACE(testing::Message() << "closed by way " << k);
        const bool seen = WithModalWindow([&] { MenuItem(ID_APP_ABOUT)->trigger(); }, [&](QWidget* window) {
            auto* box = qobject_cast<QDialog*>(window);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(Utf8(box->windowTitle()), Utf8(about->caption));
            std::vector<std::string> texts;
            bool icon = false;
            // A label that shows a pixmap is the icon; all others are texts, compared in the order
            // the box holds them with the template's order.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (!label->pixmap().isNull())
                    icon = true;
                else
                    texts.push_back(Utf8(label->text()));
            }
            EXPECT_TRUE(icon);
            EXPECT_EQ(texts, aboutTexts);
            auto* ok = box->findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(Utf8(ok->text()), okText);
            // OK must be both the default button and focused, which is what lets Return close the
            // box.
            EXPECT_TRUE(ok->isDefault());
            EXPECT_TRUE(ok->hasFocus());
            // Every text fits its line.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->pixmap().isNull()) {
                    // Only text labels are measured; the icon label has no text to fit.
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << Utf8(label->text());
                }
            }
            // The box is closed from inside the inspector, in the way this round tests.
            closers[k](box);
        });
        EXPECT_TRUE(seen);
        // After each way of closing, no modal window remains and the title is unchanged.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Title(), Expected().title);
    }
}

TEST_F(ProgramTest, ExitAndTheCloseButtonEndTheMainWindow)
{
    MenuItem(ID_APP_EXIT)->trigger();
    // Exit removes the main window at once, with no events processed in between.
    EXPECT_EQ(AfxGetMainWnd(), nullptr);

    // The window is started again so the close-button path can be tried; TearDown then finds no
    // main window after it is closed.
    ASSERT_TRUE(AfxGetApp()->InitInstance());
    QWidget* window = AfxGetMainWnd()->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    // close() takes the same path as the title bar's close button.
    window->close();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_FALSE(window->isVisible());
}

// Drawing: the view's client area read back from the screen after DrawImage.
class ViewDrawingTest : public ProgramTest
{
};

TEST_F(ViewDrawingTest, WithoutAnImageEveryPixelIsTheBackground)
{
    SetClientSize(400, 300);
    // The first colour is the view's first background, the one WrongPixels and MisdrawnAtScale
    // take; the second shows that the view draws the colour it is given.
    for (COLORREF background : {RGB(255, 245, 221), RGB(10, 200, 30)}) {
        frame->View().m_crBackground = background;
        const std::vector<std::uint32_t> pixels = DrawAndRead();
        // Pixels are read as RGBA8888, so the expected value is built from the colour's three
        // channels the same way.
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
    for (const Case& c : cases) {
        SetClientSize(c.clientWidth, c.clientHeight);
        // The picture is written straight into the frame's shown image, which the view points at,
        // so DrawImage shows it without a load.
        CRgbaImage& image = frame->ShownImage();
        MakeF(image, c.imageWidth, c.imageHeight);
        const std::vector<std::uint32_t> pixels = DrawAndRead();
        // WrongPixels places the picture by RasterPosition, so this checks both placement and
        // clipping at the client edges.
        const std::size_t wrong = WrongPixels(pixels, image, RGB(255, 245, 221));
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
    // In these expectations x never falls below 1 and y never passes clientHeight - 1, as the 1x1
    // and 398x300 cases show, and the empty image gives the centre of the client area.
    const Case cases[] = {
        {400, 300, 100, 50, {149, 175}},
        {400, 300, 640, 480, {1, 299}},
        {400, 300, 399, 10, {1, 155}},
        {400, 300, 0, 0, {199, 150}},
        {1, 1, 5, 5, {1, 0}},
        {400, 300, 398, 300, {1, 299}},
    };
    // RasterPosition is static, so this plain test needs no window or fixture.
    for (const Case& c : cases)
        EXPECT_EQ(CChildView::RasterPosition(c.clientWidth, c.clientHeight, c.imageWidth, c.imageHeight), c.expected)
            << c.clientWidth << "x" << c.clientHeight << " image " << c.imageWidth << "x" << c.imageHeight;
}

}  // namespace
