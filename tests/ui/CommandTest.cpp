// The commands both programs share, answered through the scripted dialogs: Load, Save and
// Background, with what the view shows read back from the screen right after each command,
// before the event loop could paint anything.

#include "platform/ui/CFileDialog.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ProgramFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr const char* kBitmapFilter = "Bitmap Images (*.bmp)|*.bmp||";

// Works in another folder for its lifetime.
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

TEST_F(CommandTest, LoadAsksForABitmapShowsItAtOnceAndTitlesTheWindow)
{
    SetClientSize(320, 240);
    CRgbaImage picture;
    MakeF(picture, 31, 17);
    Load(WriteBmp("my.photo.bmp", picture));

    ASSERT_EQ(presenter.asked.size(), 1u);
    const ScriptedPresenter::Question& asked = presenter.asked[0];
    EXPECT_EQ(asked.kind, "file");
    EXPECT_TRUE(asked.file.bOpenFileDialog);
    EXPECT_TRUE(asked.file.strDefExt.IsEmpty());
    EXPECT_TRUE(asked.file.strFileName.IsEmpty());
    // Neither "file must exist" nor "hide read-only".
    EXPECT_EQ(asked.file.dwFlags, 0u);
    EXPECT_EQ(asked.file.strFilter.ToUtf8(), kBitmapFilter);

    EXPECT_TRUE(SamePixels(frame->ShownImage(), picture));
    EXPECT_EQ(Title(), Expected().title + " : my.photo");
    EXPECT_EQ(WrongPixels(ReadClient(), picture, RGB(255, 245, 221)), 0u);
    Idle();
    EXPECT_TRUE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(Button(Expected().imageCommand)->isEnabled());
}

TEST_F(CommandTest, ARefusedLoadKeepsTheImageTheTitleAndTheDefaultName)
{
    CRgbaImage picture;
    MakeF(picture, 9, 6);
    Load(WriteBmp("lena.bmp", picture));
    const std::uint32_t* pixels = frame->ShownImage().m_pData;

    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(dir.Path("palette.bmp"), eightBit.Build());
    struct Case
    {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {dir.Path("palette.bmp"), "The image is not of 24-bit format!"},
        // A typed name of a file that is not there.
        {dir.Path("missing.bmp"), "Cannot open a file!"},
    };
    // An ASSERT ends the row, not the test.
    const auto refused = [&](const Case& c) {
        presenter.asked.clear();
        Load(c.path);
        EXPECT_EQ(frame->ShownImage().m_pData, pixels);
        EXPECT_TRUE(SamePixels(frame->ShownImage(), picture));
        EXPECT_EQ(Title(), Expected().title + " : lena");
        ASSERT_EQ(presenter.asked.size(), 2u);
        EXPECT_EQ(presenter.asked[1].kind, "message");
        EXPECT_EQ(presenter.asked[1].text, c.message);
        EXPECT_EQ(presenter.asked[1].type, MB_ICONERROR);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        refused(c);
    }
    presenter.asked.clear();
    Command(ID_FILE_SAVE);  // cancelled
    ASSERT_EQ(presenter.asked.size(), 1u);
    EXPECT_EQ(presenter.asked[0].text, "lena" + Expected().saveSuffix);
}

TEST_F(CommandTest, SaveOffersTheFileTitleWithTheSuffixAndWritesTheShownImage)
{
    // Odd width: every row of the file carries padding.
    CRgbaImage picture;
    MakeF(picture, 31, 17);
    const std::pair<const char*, const char*> cases[] = {{"lena.bmp", "lena"}, {"my.photo.bmp", "my.photo"}};
    // An ASSERT ends the row, not the test.
    const auto saved = [&](const std::string& file, const std::string& title) {
        const std::string loaded = WriteBmp(file, picture);
        Load(loaded);
        presenter.asked.clear();
        const std::string path = dir.Path(title + Expected().saveSuffix + ".bmp");
        presenter.script.push_back({IDOK, path, 0});
        Command(ID_FILE_SAVE);

        ASSERT_EQ(presenter.asked.size(), 1u);
        const ScriptedPresenter::Question& asked = presenter.asked[0];
        EXPECT_FALSE(asked.file.bOpenFileDialog);
        EXPECT_EQ(asked.text, title + Expected().saveSuffix);
        EXPECT_EQ(asked.file.strDefExt.ToUtf8(), "bmp");
        EXPECT_EQ(asked.file.dwFlags, OFN_OVERWRITEPROMPT);
        EXPECT_EQ(asked.file.strFilter.ToUtf8(), kBitmapFilter);
        // The loaded file is bottom-up with 54-byte headers, as the writer writes.
        EXPECT_EQ(ReadAll(path), ReadAll(loaded));
        EXPECT_EQ(Title(), Expected().title + " : " + title);
    };
    for (const auto& [file, title] : cases) {
        SCOPED_TRACE(file);
        saved(file, title);
    }

    // Cancelled: nothing is written.
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    presenter.asked.clear();
    Command(ID_FILE_SAVE);
    EXPECT_EQ(presenter.asked.size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

// A save beyond the file-size limit (SIGXFSZ ignored, as the programs' entry leaves it) is a
// failed write like any other: the writer's message, and no file touched or left.
TEST_F(CommandTest, ASaveBeyondTheFileSizeLimitFailsAndLeavesTheOldFile)
{
    CRgbaImage picture;
    MakeF(picture, 64, 48);  // 9270 bytes
    Load(WriteBmp("p.bmp", picture));
    const Bytes old(3000, 0x5A);
    WriteAll(dir.Path("old.bmp"), old);
    struct Case
    {
        const char* name;
        bool exists;
    };
    const Case cases[] = {{"old.bmp", true}, {"new.bmp", false}};
    // An ASSERT ends the row, not the test.
    const auto refused = [&](const Case& c) {
        const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        presenter.asked.clear();
        presenter.script.push_back({IDOK, dir.Path(c.name), 0});
        rlimit unlimited {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        rlimit limited = unlimited;
        limited.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        Command(ID_FILE_SAVE);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);

        ASSERT_EQ(presenter.asked.size(), 2u);
        EXPECT_EQ(presenter.asked[1].kind, "message");
        EXPECT_EQ(presenter.asked[1].text, "Cannot write a file!");
        EXPECT_EQ(presenter.asked[1].type, MB_ICONERROR);
        EXPECT_EQ(std::filesystem::exists(dir.Path(c.name)), c.exists);
        if (c.exists) {
            EXPECT_EQ(ReadAll(dir.Path(c.name)), old);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refused(c);
    }
}

TEST_F(CommandTest, BackgroundOpensOnTheCurrentColourAndRedrawsAtOnce)
{
    SetClientSize(240, 160);
    CRgbaImage picture;
    MakeF(picture, 20, 12);
    Load(WriteBmp("f.bmp", picture));
    presenter.asked.clear();

    const COLORREF chosen = RGB(10, 200, 30);
    presenter.script.push_back({IDOK, "", chosen});
    Command(ID_SET_BACKGROUND);
    ASSERT_EQ(presenter.asked.size(), 1u);
    EXPECT_EQ(presenter.asked[0].kind, "color");
    EXPECT_EQ(presenter.asked[0].color, RGB(255, 245, 221));
    // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR
    EXPECT_EQ(presenter.asked[0].flags, 259u);
    EXPECT_EQ(frame->View().m_crBackground, chosen);
    EXPECT_EQ(WrongPixels(ReadClient(), picture, chosen), 0u);

    // Cancelled: the dialog opened on the chosen colour, which stays.
    presenter.script.push_back({IDCANCEL, "", RGB(1, 2, 3)});
    Command(ID_SET_BACKGROUND);
    ASSERT_EQ(presenter.asked.size(), 2u);
    EXPECT_EQ(presenter.asked[1].color, chosen);
    EXPECT_EQ(frame->View().m_crBackground, chosen);
    EXPECT_EQ(WrongPixels(DrawAndRead(), picture, chosen), 0u);
}

TEST_F(CommandTest, AFileNamedAtStartLoadsAsLoadWould)
{
    SetClientSize(320, 240);
    CRgbaImage picture;
    MakeF(picture, 31, 17);
    WriteBmp("start.bmp", picture);
    const WorkingFolder working(dir.path());
    struct Case
    {
        std::vector<std::string> arguments;
        std::string title;
        const char* message;  // the reader's, or null
    };
    const Case cases[] = {
        {{dir.Path("start.bmp")}, Expected().title + " : start", nullptr},
        // From the working folder, after the end of the options.
        {{"--", "start.bmp"}, Expected().title + " : start", nullptr},
        {{dir.Path("missing.bmp")}, Expected().title, "Cannot open a file!"},
    };
    // An ASSERT ends the row, not the test.
    const auto started = [&](const Case& c) {
        presenter.asked.clear();
        Restart(c.arguments);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(WrongPixels(DrawAndRead(), frame->ShownImage(), RGB(255, 245, 221)), 0u);
        if (c.message) {
            EXPECT_EQ(frame->ShownImage().m_pData, nullptr);
            ASSERT_EQ(presenter.asked.size(), 1u);
            EXPECT_EQ(presenter.asked[0].text, c.message);
        } else {
            EXPECT_TRUE(presenter.asked.empty());
            EXPECT_TRUE(SamePixels(frame->ShownImage(), picture));
            // The Load dialog then starts in the file's folder.
            Command(ID_FILE_LOAD);
            ASSERT_EQ(presenter.asked.size(), 1u);
            EXPECT_EQ(presenter.asked[0].file.strInitialDir.ToUtf8(), dir.path());
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        started(c);
    }
}

TEST_F(CommandTest, TheDialogsStartInTheFolderLastLoadedFrom)
{
    std::filesystem::create_directory(dir.Path("one"));
    std::filesystem::create_directory(dir.Path("two"));
    CRgbaImage picture;
    MakeF(picture, 9, 6);
    WriteBmp("one/p.bmp", picture);
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(dir.Path("two/palette.bmp"), eightBit.Build());

    // The first time in the working folder, the platform's default.
    Command(ID_FILE_LOAD);
    ASSERT_EQ(presenter.asked.size(), 1u);
    EXPECT_TRUE(presenter.asked[0].file.strInitialDir.IsEmpty());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::string folder;  // where the dialog asked for starts; empty: the working folder
    };
    const Step steps[] = {
        {"load from one", [&] { Load(dir.Path("one/p.bmp")); }, ""},
        {"load again", [&] { Command(ID_FILE_LOAD); }, dir.Path("one")},
        {"save", [&] { Command(ID_FILE_SAVE); }, dir.Path("one")},
        {"a refused load from two", [&] { Load(dir.Path("two/palette.bmp")); }, dir.Path("one")},
        {"load after the refusal", [&] { Command(ID_FILE_LOAD); }, dir.Path("one")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        presenter.asked.clear();
        step.act();
        EXPECT_GE(presenter.asked.size(), 1u);
        if (!presenter.asked.empty()) {
            EXPECT_EQ(presenter.asked[0].file.strInitialDir.ToUtf8(), step.folder);
        }
    }
}

TEST_F(CommandTest, LongCommandsShowTheWaitCursorAndGiveItBack)
{
    CRgbaImage picture;
    MakeF(picture, 9, 6);
    Load(WriteBmp("p.bmp", picture));
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(dir.Path("palette.bmp"), eightBit.Build());

    presenter.asked.clear();
    Load(dir.Path("palette.bmp"));
    // Saved into a folder that is not there: the writer's message.
    presenter.script.push_back({IDOK, dir.Path("gone/p.bmp"), 0});
    Command(ID_FILE_SAVE);
    ASSERT_EQ(presenter.asked.size(), 4u);
    for (const ScriptedPresenter::Question& question : presenter.asked)
        EXPECT_EQ(question.waiting, question.kind == "message") << question.kind << " " << question.text;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(CommandTest, TheTitleShowsTheFileNameAsTyped)
{
    CRgbaImage picture;
    MakeF(picture, 9, 6);
    // Qt reads "[*]" as the place of a modified mark.
    for (const std::string name : {"a[*]b", "[*]", "x[*][*]y"}) {
        SCOPED_TRACE(name);
        Load(WriteBmp(name + ".bmp", picture));
        EXPECT_EQ(Title(), Expected().title + " : " + name);
        EXPECT_EQ(Window()->windowHandle()->title().toStdString(), Expected().title + " : " + name);
    }
}

TEST_F(CommandTest, ALoadShowsTheNewPictureFromItsFirstPlacement)
{
    SetClientSize(200, 150);
    CRgbaImage first;
    MakeRandom(first, 500, 400, 1);
    Load(WriteBmp("first.bmp", first));
    PressKey(Qt::Key_End);
    const CPoint moved = frame->View().GetScrollPosition();
    ASSERT_NE(moved, CPoint());

    // A refused load changes nothing, the position included.
    Load(dir.Path("missing.bmp"));
    EXPECT_EQ(frame->View().GetScrollPosition(), moved);

    CRgbaImage second;
    MakeRandom(second, 480, 420, 2);
    Load(WriteBmp("second.bmp", second));
    EXPECT_EQ(frame->View().GetScrollPosition(), CPoint());
    EXPECT_EQ(WrongPixels(ReadClient(), second, RGB(255, 245, 221)), 0u);
}

TEST_F(CommandTest, ADroppedBitmapLoadsAsLoadWouldAndAnythingElseIsIgnored)
{
    CRgbaImage picture;
    MakeF(picture, 31, 17);
    const std::string bmp = WriteBmp("dropped.bmp", picture);
    const std::string upper = WriteBmp("UPPER.BMP", picture);
    WriteAll(dir.Path("notes.txt"), Bytes{'h', 'i'});
    BmpBuilder eightBit(4, 4);
    eightBit.bitCount = 8;
    WriteAll(dir.Path("palette.bmp"), eightBit.Build());

    // Sends a drag over the window and drops it there; true when the window took the drag.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = Window()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Window(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Window(), &dropped);
        return dropped.isAccepted();
    };
    const auto file = [](const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };

    EXPECT_FALSE(drop({QUrl("https://example.org/picture.bmp")}));
    // The window hears of a drop once the drop is over: the next title shows it was handled.
    EXPECT_TRUE(drop({file(dir.Path("notes.txt"))}));
    EXPECT_TRUE(drop({file(dir.Path("notes.txt")), file(bmp), file(upper)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title() == Expected().title + " : dropped"; }, kPatienceMs)) << Title();
    EXPECT_TRUE(SamePixels(frame->ShownImage(), picture));
    EXPECT_TRUE(presenter.asked.empty());

    // A BMP name in capitals loads; a refused one says why, as Load does.
    EXPECT_TRUE(drop({file(upper)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Title() == Expected().title + " : UPPER"; }, kPatienceMs)) << Title();
    EXPECT_TRUE(drop({file(dir.Path("palette.bmp"))}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter.asked.empty(); }, kPatienceMs));
    ASSERT_EQ(presenter.asked.size(), 1u);
    EXPECT_EQ(presenter.asked[0].text, "The image is not of 24-bit format!");
    EXPECT_EQ(Title(), Expected().title + " : UPPER");
}

TEST_F(CommandTest, SaveDoesNotRunWithoutAnImage)
{
    Command(ID_FILE_SAVE);
    Command(Expected().imageCommand);
    EXPECT_TRUE(presenter.asked.empty());
    EXPECT_EQ(frame->ShownImage().m_pData, nullptr);
}

}  // namespace
