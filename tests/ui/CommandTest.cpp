// The commands both programs share, answered through the scripted dialogs: Load, Save and
// Background, with what the view shows read back from the screen right after each command,
// before the event loop could paint anything.

#include "platform/ui/CFileDialog.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ProgramFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kBitmapFilter = "Bitmap Images (*.bmp)|*.bmp||";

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
    for (const Case& c : cases) {
        presenter.asked.clear();
        Load(c.path);
        ASSERT_EQ(presenter.asked.size(), 2u) << c.path;
        EXPECT_EQ(presenter.asked[1].kind, "message");
        EXPECT_EQ(presenter.asked[1].text, c.message);
        EXPECT_EQ(presenter.asked[1].type, MB_ICONERROR);
        EXPECT_EQ(frame->ShownImage().m_pData, pixels);
        EXPECT_TRUE(SamePixels(frame->ShownImage(), picture));
        EXPECT_EQ(Title(), Expected().title + " : lena");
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
    for (const auto& [file, title] : cases) {
        const std::string loaded = WriteBmp(file, picture);
        Load(loaded);
        presenter.asked.clear();
        const std::string saved = dir.Path(std::string(title) + Expected().saveSuffix + ".bmp");
        presenter.script.push_back({IDOK, saved, 0});
        Command(ID_FILE_SAVE);

        ASSERT_EQ(presenter.asked.size(), 1u);
        const ScriptedPresenter::Question& asked = presenter.asked[0];
        EXPECT_FALSE(asked.file.bOpenFileDialog);
        EXPECT_EQ(asked.text, title + Expected().saveSuffix);
        EXPECT_EQ(asked.file.strDefExt.ToUtf8(), "bmp");
        EXPECT_EQ(asked.file.dwFlags, OFN_OVERWRITEPROMPT);
        EXPECT_EQ(asked.file.strFilter.ToUtf8(), kBitmapFilter);
        // The loaded file is bottom-up with 54-byte headers, as the writer writes.
        EXPECT_EQ(ReadAll(saved), ReadAll(loaded)) << file;
        EXPECT_EQ(Title(), Expected().title + " : " + title);
    }

    // Cancelled: nothing is written.
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    presenter.asked.clear();
    Command(ID_FILE_SAVE);
    EXPECT_EQ(presenter.asked.size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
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

TEST_F(CommandTest, SaveDoesNotRunWithoutAnImage)
{
    Command(ID_FILE_SAVE);
    Command(Expected().imageCommand);
    EXPECT_TRUE(presenter.asked.empty());
    EXPECT_EQ(frame->ShownImage().m_pData, nullptr);
}

}  // namespace
