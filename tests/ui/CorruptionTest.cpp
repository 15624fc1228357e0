// The noise program's Corruption command with its real level dialog, the state it keeps
// between commands (level, loaded and shown images, the program's one generator), and the
// level dialog itself driven by keyboard and mouse.

#include "mottlix/app/CCorruptionDlg.h"
#include "mottlix/app/CMainFrame.h"
#include "mottlix/noise/NoiseCorruption.h"
#include "tests/ui/ProgramExpectations.h"
#include "tests/ui/ProgramFixture.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace {

// The level dialog's controls, found by what they are.
struct LevelDialog
{
    explicit LevelDialog(QDialog* box)
        : box(box), slider(box->findChild<QSlider*>()), edit(box->findChild<QLineEdit*>())
    {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            (button->text() == "OK" ? ok : cancel) = button;
    }
    bool Complete() const { return slider && edit && ok && cancel; }
    std::string Text() const { return edit->text().toStdString(); }
    void Key(Qt::Key key) const { QTest::keyClick(slider, key); }
    // Home, then one step right at a time, as the arrow keys move it.
    void MoveTo(int level) const
    {
        slider->setFocus();
        Key(Qt::Key_Home);
        for (int i = 0; i < level; ++i)
            Key(Qt::Key_Right);
    }

    QDialog* box;
    QSlider* slider;
    QLineEdit* edit;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Runs `open`, which shows a level dialog modally, and hands the dialog to `act` once it is
// up and active (WithModalWindow); `act` must end it.
void WithLevelDialog(const std::function<void()>& open, const std::function<void(const LevelDialog&)>& act)
{
    EXPECT_TRUE(WithModalWindow(open, [&](QWidget* window) {
        auto* box = qobject_cast<QDialog*>(window);
        ASSERT_NE(box, nullptr);
        const LevelDialog dialog(box);
        ASSERT_TRUE(dialog.Complete());
        act(dialog);
    }));
}

class CorruptionTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        mainFrame = dynamic_cast<CMainFrame*>(frame);
        ASSERT_NE(mainFrame, nullptr);
    }

    // The Corruption command, with the dialog moved to `level` and confirmed with OK.
    void CorruptAt(int level)
    {
        WithLevelDialog([&] { Command(ID_SET_CORRUPTION); },
                        [&](const LevelDialog& dialog) {
                            dialog.MoveTo(level);
                            QTest::mouseClick(dialog.ok, Qt::LeftButton);
                        });
    }
    // What the next corruption at `level` must give, from a copy of the program's generator;
    // the copy has then taken the steps the program's generator must take.
    void ExpectCorruption(int level, CNoiseGenerator& generator, CRgbaImage& expected) const
    {
        expected.Create(mainFrame->m_imageOriginal.m_nWidth, mainFrame->m_imageOriginal.m_nHeight);
        CorruptImageReference(mainFrame->m_imageOriginal, expected, level, generator);
    }

    // Loads a picture of random pixels of that size.
    void LoadRandom(CRgbaImage& picture, std::int32_t width, std::int32_t height, std::uint32_t seed)
    {
        MakeRandom(picture, width, height, seed);
        Load(WriteBmp("p.bmp", picture));
    }

    CMainFrame* mainFrame = nullptr;
};

TEST_F(CorruptionTest, EveryOkIsANewPatternAsTheGeneratorRunsOnAndIsShownAtOnce)
{
    SetClientSize(200, 150);
    CRgbaImage picture;
    LoadRandom(picture, 23, 11, 3);

    CNoiseGenerator generator = CNoiseGenerator::Program();
    CRgbaImage first;
    ExpectCorruption(40, generator, first);
    CorruptAt(40);
    EXPECT_EQ(mainFrame->m_nLevel, 40);
    EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, first));
    EXPECT_EQ(CNoiseGenerator::Program().GetState(), generator.GetState());
    EXPECT_EQ(WrongPixels(ReadClient(), first, RGB(255, 245, 221)), 0u);

    // OK again without touching the slider, which opens at the level kept.
    CRgbaImage second;
    ExpectCorruption(40, generator, second);
    WithLevelDialog([&] { Command(ID_SET_CORRUPTION); },
                    [](const LevelDialog& dialog) {
                        EXPECT_EQ(dialog.slider->value(), 40);
                        EXPECT_EQ(dialog.Text(), "40%");
                        QTest::keyClick(dialog.box, Qt::Key_Return);
                    });
    EXPECT_FALSE(SamePixels(second, first));
    EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, second));
    EXPECT_EQ(CNoiseGenerator::Program().GetState(), generator.GetState());
    EXPECT_EQ(WrongPixels(ReadClient(), second, RGB(255, 245, 221)), 0u);
    EXPECT_TRUE(SamePixels(mainFrame->m_imageOriginal, picture));
    EXPECT_EQ(Title(), Expected().title + " : p");
}

TEST_F(CorruptionTest, OkAtLevelZeroShowsTheLoadedImageAgainAndStillDraws)
{
    SetClientSize(200, 150);
    CRgbaImage picture;
    LoadRandom(picture, 16, 9, 4);
    CorruptAt(70);
    ASSERT_FALSE(SamePixels(mainFrame->m_imageShown, picture));

    CNoiseGenerator generator = CNoiseGenerator::Program();
    CorruptAt(0);
    EXPECT_EQ(mainFrame->m_nLevel, 0);
    EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, picture));
    generator.Skip(16 * 9);
    EXPECT_EQ(CNoiseGenerator::Program().GetState(), generator.GetState());
    EXPECT_EQ(WrongPixels(ReadClient(), picture, RGB(255, 245, 221)), 0u);
}

TEST_F(CorruptionTest, CancelEscOrTheCloseBoxAfterAMoveChangeNothing)
{
    CRgbaImage picture;
    LoadRandom(picture, 12, 7, 5);
    CorruptAt(40);
    CRgbaImage shown;
    ASSERT_TRUE(CopyImage(mainFrame->m_imageShown, shown));
    const std::uint32_t state = CNoiseGenerator::Program().GetState();

    const std::vector<std::function<void(const LevelDialog&)>> closers = {
        [](const LevelDialog& dialog) { QTest::mouseClick(dialog.cancel, Qt::LeftButton); },
        [](const LevelDialog& dialog) { QTest::keyClick(dialog.box, Qt::Key_Escape); },
        [](const LevelDialog& dialog) { dialog.box->close(); },
    };
    for (std::size_t k = 0; k < closers.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "closed by way " << k);
        const auto& close = closers[k];
        WithLevelDialog([&] { Command(ID_SET_CORRUPTION); },
                        [&](const LevelDialog& dialog) {
                            // It opens at the level last accepted, not at the one moved to before.
                            EXPECT_EQ(dialog.slider->value(), 40);
                            dialog.MoveTo(37);
                            EXPECT_EQ(dialog.Text(), "37%");
                            close(dialog);
                        });
        EXPECT_EQ(mainFrame->m_nLevel, 40);
        EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, shown));
        EXPECT_EQ(CNoiseGenerator::Program().GetState(), state);
    }
}

TEST_F(CorruptionTest, ALoadAfterACorruptionShowsTheNewFileAtLevelZeroWithoutResettingTheGenerator)
{
    SetClientSize(200, 150);
    CRgbaImage first;
    LoadRandom(first, 10, 10, 6);
    CorruptAt(50);
    const std::uint32_t state = CNoiseGenerator::Program().GetState();

    CRgbaImage second;
    MakeF(second, 14, 8);
    Load(WriteBmp("second.bmp", second));
    EXPECT_EQ(mainFrame->m_nLevel, 0);
    EXPECT_TRUE(SamePixels(mainFrame->m_imageOriginal, second));
    EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, second));
    EXPECT_NE(mainFrame->m_imageShown.m_pData, mainFrame->m_imageOriginal.m_pData);
    EXPECT_EQ(CNoiseGenerator::Program().GetState(), state);
    EXPECT_EQ(Title(), Expected().title + " : second");
    EXPECT_EQ(WrongPixels(ReadClient(), second, RGB(255, 245, 221)), 0u);

    // The dialog opens at 0 again, and the next pattern continues the sequence.
    CNoiseGenerator generator = CNoiseGenerator::Program();
    CRgbaImage expected;
    ExpectCorruption(30, generator, expected);
    WithLevelDialog([&] { Command(ID_SET_CORRUPTION); },
                    [](const LevelDialog& dialog) {
                        EXPECT_EQ(dialog.slider->value(), 0);
                        EXPECT_EQ(dialog.Text(), "0%");
                        dialog.MoveTo(30);
                        QTest::mouseClick(dialog.ok, Qt::LeftButton);
                    });
    EXPECT_TRUE(SamePixels(mainFrame->m_imageShown, expected));
}

// At 1:1 and reduced (the reduction made again from the new picture, not kept from the old).
TEST_F(CorruptionTest, CorruptionKeepsTheScaleAndThePictureWhereItWasMoved)
{
    SetClientSize(200, 150);
    const struct
    {
        int smaller;  // Ctrl+Minus presses
        CViewScale scale;
        int level;
    } cases[] = {{0, CViewScale(), 30}, {1, CViewScale::Reduced(2), 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale.Factor());
        CRgbaImage picture;
        LoadRandom(picture, 500, 400, 8);
        CPoint moved;
        ASSERT_NO_FATAL_FAILURE(ZoomAndScroll(c.smaller, Qt::Key_Minus, Qt::Key_Left, c.scale, moved));

        CNoiseGenerator generator = CNoiseGenerator::Program();
        CRgbaImage expected;
        ExpectCorruption(c.level, generator, expected);
        CorruptAt(c.level);
        EXPECT_EQ(frame->View().GetScale(), c.scale);
        EXPECT_EQ(frame->View().GetScrollPosition(), moved);
        EXPECT_EQ(MisdrawnAtScale(expected), 0u);
    }
}

// Bytes of address space the process has mapped.
std::uint64_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(CorruptionTest, AShownCopyThatCannotBeHadIsToldAndLeavesSaveAndCorruptionDisabled)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps memory of its own beside every allocation";
#endif
    SetClientSize(200, 150);
    CRgbaImage small;
    MakeF(small, 8, 8);
    Load(WriteBmp("small.bmp", small));

    // A picture whose file (3 bytes a pixel) and pixel array (4) fit under the cap together,
    // while a second pixel array does not fit beside the first once the file's buffer is gone.
    constexpr std::int32_t width = 8192, height = 4096;
    constexpr std::uint64_t pixels = std::uint64_t{width} * height * 4;
    BmpBuilder big = BmpBuilder::Sparse(width, height);
    big.pixels = {1, 2, 3};
    ASSERT_TRUE(big.WriteSparse(dir.Path("big.bmp")));

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &previous), 0);
    const rlimit capped{MappedBytes() + big.sizeImage + pixels + (std::uint64_t{24} << 20), previous.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
    presenter.asked.clear();
    Load(dir.Path("big.bmp"));
    ::setrlimit(RLIMIT_AS, &previous);

    ASSERT_EQ(presenter.asked.size(), 2u);
    EXPECT_EQ(presenter.asked[1].text, "Cannot allocate memory for image!");
    EXPECT_EQ(presenter.asked[1].type, MB_ICONERROR);
    EXPECT_EQ(mainFrame->m_imageOriginal.m_nWidth, width);
    EXPECT_NE(mainFrame->m_imageOriginal.m_pData, nullptr);
    EXPECT_EQ(mainFrame->m_imageShown.m_pData, nullptr);
    EXPECT_EQ(mainFrame->m_imageShown.m_nWidth, 0);
    EXPECT_EQ(Title(), Expected().title + " : big");
    EXPECT_EQ(WrongPixels(ReadClient(), mainFrame->m_imageShown, RGB(255, 245, 221)), 0u);
    Idle();
    EXPECT_FALSE(Button(ID_FILE_SAVE)->isEnabled());
    EXPECT_FALSE(Button(ID_SET_CORRUPTION)->isEnabled());
}

// The dialog on its own, run for real.
class CorruptionDlgTest : public ::testing::Test
{
protected:
    // Runs a dialog opened at `level` through `act`; the result of DoModal.
    INT_PTR Run(CCorruptionDlg& dlg, const std::function<void(const LevelDialog&)>& act)
    {
        INT_PTR result = -1;
        WithLevelDialog([&] { result = dlg.DoModal(); }, act);
        return result;
    }
};

TEST_F(CorruptionDlgTest, OpensAtItsLevelWithTheFocusOnOkAndAnEditThatTakesNoTyping)
{
    CCorruptionDlg dlg(12, nullptr);
    EXPECT_EQ(dlg.m_strLevel.ToUtf8(), "12%");
    const INT_PTR result = Run(dlg, [](const LevelDialog& dialog) {
        EXPECT_EQ(dialog.box->windowTitle(), QString::fromUtf16(AfxGetResourceHandle().FindDialog(IDD_CORRUPTION)->caption));
        EXPECT_EQ(dialog.slider->value(), 12);
        EXPECT_EQ(dialog.slider->minimum(), 0);
        EXPECT_EQ(dialog.slider->maximum(), 100);
        EXPECT_EQ(dialog.Text(), "12%");
        EXPECT_TRUE(dialog.ok->hasFocus());
        EXPECT_TRUE(dialog.ok->isDefault());
        dialog.edit->setFocus();
        QTest::keyClicks(dialog.edit, "99");
        QTest::keyClick(dialog.edit, Qt::Key_Backspace);
        EXPECT_EQ(dialog.Text(), "12%");
        QTest::mouseClick(dialog.cancel, Qt::LeftButton);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(CorruptionDlgTest, EveryKeyboardMoveShowsInTheEditAndOkTakesTheSlidersPosition)
{
    CCorruptionDlg dlg(0, nullptr);
    const INT_PTR result = Run(dlg, [](const LevelDialog& dialog) {
        // Tab order: OK, Cancel, the slider.
        QTest::keyClick(dialog.box, Qt::Key_Tab);
        QTest::keyClick(dialog.box, Qt::Key_Tab);
        EXPECT_TRUE(dialog.slider->hasFocus());
        for (int level = 1; level <= 37; ++level) {
            dialog.Key(Qt::Key_Right);
            EXPECT_EQ(dialog.Text(), std::to_string(level) + "%");
        }
        struct Step
        {
            Qt::Key key;
            const char* text;
        };
        for (const Step& step : {Step{Qt::Key_PageUp, "57%"}, Step{Qt::Key_End, "100%"}, Step{Qt::Key_Home, "0%"},
                                 Step{Qt::Key_PageUp, "20%"}, Step{Qt::Key_Left, "19%"}}) {
            SCOPED_TRACE(step.text);
            dialog.Key(step.key);
            EXPECT_EQ(dialog.Text(), step.text);
        }
        // Enter: OK is the default button.
        QTest::keyClick(dialog.slider, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_nLevel, 19);
    EXPECT_EQ(dlg.m_strLevel.ToUtf8(), "19%");
}

// Where the parts of a horizontal slider are drawn now.
QRect SliderPart(QSlider* slider, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

TEST_F(CorruptionDlgTest, DraggingTheThumbAndClickingTheChannelShowInTheEdit)
{
    CCorruptionDlg dlg(0, nullptr);
    const INT_PTR result = Run(dlg, [](const LevelDialog& dialog) {
        QSlider* slider = dialog.slider;
        QPoint at = SliderPart(slider, QStyle::SC_SliderHandle).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, at);
        EXPECT_TRUE(slider->isSliderDown());
        // Right one pixel at a time until the thumb reaches 37; the edit follows every move.
        for (int step = 0; step < slider->width() && slider->value() < 37; ++step) {
            at.rx() += 1;
            QTest::mouseMove(slider, at);
            EXPECT_EQ(dialog.Text(), std::to_string(slider->value()) + "%");
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
        EXPECT_EQ(slider->value(), 37);
        EXPECT_EQ(dialog.Text(), "37%");

        // A click in the channel right of the thumb moves it a page on.
        const QRect handle = SliderPart(slider, QStyle::SC_SliderHandle);
        const QRect groove = SliderPart(slider, QStyle::SC_SliderGroove);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(handle.right() + 2 * handle.width(), groove.center().y()));
        EXPECT_EQ(slider->value(), 57);
        EXPECT_EQ(dialog.Text(), "57%");
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_nLevel, 57);
    EXPECT_EQ(dlg.m_strLevel.ToUtf8(), "57%");
}

}  // namespace
