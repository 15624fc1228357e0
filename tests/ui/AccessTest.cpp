// The programs as assistive technology and the display meet them: the names and descriptions a
// screen reader reads out (through Qt's accessibility interface), the popup on the very pixel
// pressed at every display scale, and runs through Qt's own file dialogs that leave no settings.

#include "platform/ui/CQtModalPresenter.h"
#include "tests/ui/DisplayPixels.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ProgramFixture.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

std::string AccessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(text).toStdString() : "(no accessible interface)";
}

std::pair<int, int> Xy(QPoint point)
{
    return {point.x(), point.y()};
}

// Qt's own dialogs instead of the scripted ones, for its lifetime.
class CQtDialogs
{
public:
    CQtDialogs() : m_previous(AfxSetModalPresenter(&m_presenter)) {}
    ~CQtDialogs() { AfxSetModalPresenter(m_previous); }
    CQtDialogs(const CQtDialogs&) = delete;
    CQtDialogs& operator=(const CQtDialogs&) = delete;

private:
    CQtModalPresenter m_presenter;
    CModalPresenter* m_previous;
};

// An environment variable set for its lifetime.
class CEnvironmentValue
{
public:
    CEnvironmentValue(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~CEnvironmentValue()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    CEnvironmentValue(const CEnvironmentValue&) = delete;
    CEnvironmentValue& operator=(const CEnvironmentValue&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(ProgramTest, ToolBarButtonsAreNamedByTheirTooltipsAndDescribedByTheirPrompts)
{
    auto* bar = static_cast<QToolBar*>(frame->ToolBar().GetWidget());
    int buttons = 0;
    for (int i = 0; i < frame->ToolBar().GetCount(); ++i) {
        const UINT nID = frame->ToolBar().GetItemID(i);
        if (nID == ID_SEPARATOR)
            continue;
        SCOPED_TRACE(testing::Message() << "command " << nID);
        QWidget* button = bar->widgetForAction(frame->ToolBar().GetItemAction(i));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(Tooltip(nID).empty());
        EXPECT_EQ(AccessibleText(button, QAccessible::Name), Tooltip(nID));
        EXPECT_EQ(AccessibleText(button, QAccessible::Description), Prompt(nID));
        ++buttons;
    }
    const std::vector<UINT>& items = Resources().FindToolBar(IDR_MAINFRAME)->items;
    EXPECT_EQ(buttons, std::count_if(items.begin(), items.end(), [](UINT nID) { return nID != ID_SEPARATOR; }));
}

TEST_F(ProgramTest, AWindowIsNamedAndDescribedAsItIsTold)
{
    CWnd& view = frame->View();
    view.SetAccessibleText(u"Picture", u"lena");
    EXPECT_EQ(AccessibleText(view.GetWidget(), QAccessible::Name), "Picture");
    EXPECT_EQ(AccessibleText(view.GetWidget(), QAccessible::Description), "lena");
    view.SetAccessibleText(nullptr, nullptr);
    EXPECT_EQ(AccessibleText(view.GetWidget(), QAccessible::Name), "");
    EXPECT_EQ(AccessibleText(view.GetWidget(), QAccessible::Description), "");
}

// The view is the "Picture", described by the loaded file's title once there is one.
TEST_F(CommandTest, TheViewIsThePictureDescribedByTheFileTitle)
{
    QWidget* view = frame->View().GetWidget();
    EXPECT_EQ(AccessibleText(view, QAccessible::Name), "Picture");
    EXPECT_EQ(AccessibleText(view, QAccessible::Description), "");
    CRgbaImage picture;
    MakeF(picture, 6, 5);
    Load(WriteBmp("my.photo.bmp", picture));
    EXPECT_EQ(AccessibleText(view, QAccessible::Name), "Picture");
    EXPECT_EQ(AccessibleText(view, QAccessible::Description), "my.photo");
}

// The level dialog's slider and number box are named by the label of the box that frames them,
// as a screen reader meets them along the keyboard's path: OK has the focus, Tab, Tab reaches
// the slider, Tab the number box.
TEST_F(ProgramTest, LevelDialogNamesItsSliderAndNumberBoxByItsLabel)
{
    const CDialogResource* level = Resources().FindDialog(IDD_CORRUPTION);
    if (!level)
        GTEST_SKIP() << "the filter program has no level dialog";
    const auto box = std::find_if(level->items.begin(), level->items.end(),
                                  [](const CDialogItemResource& item) { return (item.style & 0x0F) == BS_GROUPBOX; });
    ASSERT_NE(box, level->items.end());
    const std::string label = Utf8(box->text);
    GiveImagePixels();
    Idle();
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    EXPECT_TRUE(WithModalWindow([&] { Command(ID_SET_CORRUPTION); },
                                [&](QWidget* dialog) {
                                    auto* slider = dialog->findChild<QSlider*>();
                                    auto* edit = dialog->findChild<QLineEdit*>();
                                    ASSERT_NE(slider, nullptr);
                                    ASSERT_NE(edit, nullptr);
                                    tab();
                                    tab();
                                    EXPECT_EQ(QApplication::focusWidget(), slider);
                                    EXPECT_EQ(AccessibleText(slider, QAccessible::Name), label);
                                    tab();
                                    EXPECT_EQ(QApplication::focusWidget(), edit);
                                    EXPECT_EQ(AccessibleText(edit, QAccessible::Name), label);
                                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                                }));
}

TEST_F(ProgramTest, RightButtonPopupOpensOnThePressedPixelItselfAtEveryScale)
{
    CSurfaceWindow* surface = frame->View().GetSurface();
    // Pixels that Qt's own units skip on a scaled display among them, odd ones at scale 2.
    for (const QPoint device : {QPoint(301, 300), QPoint(300, 301), QPoint(37, 23), QPoint(2, 3), QPoint(155, 117)}) {
        SCOPED_TRACE(testing::Message() << device.x() << "," << device.y() << " at " << surface->devicePixelRatio());
        RightClickView(device, [&](QMenu* popup) {
            EXPECT_EQ(Xy(DisplayOrigin(popup->winId())), Xy(DisplayOrigin(surface->winId()) + device));
        });
    }
}

// Qt's file dialogs keep a history and a view in the user's settings; the programs store
// nothing, so every start looks the same.
TEST_F(CommandTest, LoadAndSaveThroughQtsFileDialogsLeaveTheConfigurationFolderEmpty)
{
    const TempDir config;
    const CEnvironmentValue configHome("XDG_CONFIG_HOME", config.path());
    const CQtDialogs dialogs;
    CRgbaImage picture;
    MakeF(picture, 5, 4);
    const std::string loaded = WriteBmp("lena.bmp", picture);
    const std::string saved = dir.Path("copy.bmp");
    for (const auto& [command, path] : {std::pair{ID_FILE_LOAD, loaded}, std::pair{ID_FILE_SAVE, saved}}) {
        SCOPED_TRACE(path);
        Idle();
        // The name typed into the dialog, confirmed with Enter.
        EXPECT_TRUE(WithModalWindow([&, command = command] { Command(command); },
                                    [&, path = path](QWidget* window) {
                                        auto* dialog = qobject_cast<QFileDialog*>(window);
                                        ASSERT_NE(dialog, nullptr);
                                        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                                        ASSERT_NE(name, nullptr);
                                        name->setText(QString::fromStdString(path));
                                        QTest::keyClick(name, Qt::Key_Return);
                                    }));
    }
    // Saved, so loaded too.
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

}  // namespace
