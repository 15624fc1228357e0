// The filter program's Filter command: each pass is the library's FilterImage on the loaded
// image, in place, shown at once.

#include "quelmar/app/CMainFrame.h"
#include "quelmar/filter/MedianFilter.h"
#include "tests/ui/ProgramFixture.h"

namespace {

TEST_F(CommandTest, EachFilterPassIsTheLibrarysPassShownAtOnce)
{
    SetClientSize(200, 150);
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame);
    ASSERT_NE(mainFrame, nullptr);
    // Odd sizes and noise everywhere, so that every pass changes pixels.
    CRgbaImage expected;
    MakeRandom(expected, 37, 23, 11);
    Load(WriteBmp("noisy.bmp", expected));
    const std::uint32_t* buffer = mainFrame->m_image.m_pData;

    // Each pass follows the one before: a failed pass ends the test.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        ASSERT_TRUE(FilterImage(expected));
        Command(ID_SET_FILTER);
        EXPECT_TRUE(SamePixels(mainFrame->m_image, expected));
        EXPECT_EQ(mainFrame->m_image.m_pData, buffer) << "in place";
        EXPECT_EQ(WrongPixels(ReadClient(), expected, RGB(255, 245, 221)), 0u);
    }
    EXPECT_EQ(presenter.asked.size(), 1u);  // the open dialog only
}

// At 1:1 and enlarged.
TEST_F(CommandTest, FilterKeepsTheScaleAndThePictureWhereItWasMoved)
{
    SetClientSize(200, 150);
    const struct
    {
        int width, height;
        int larger;  // Ctrl+Plus presses
        CViewScale scale;
    } cases[] = {{500, 400, 0, CViewScale()}, {90, 70, 2, CViewScale::Enlarged(3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale.Factor());
        CRgbaImage expected;
        MakeRandom(expected, c.width, c.height, 12);
        Load(WriteBmp("picture.bmp", expected));
        CPoint moved;
        ASSERT_NO_FATAL_FAILURE(ZoomAndScroll(c.larger, Qt::Key_Plus, Qt::Key_Up, c.scale, moved));

        ASSERT_TRUE(FilterImage(expected));
        Command(ID_SET_FILTER);
        EXPECT_EQ(frame->View().GetScale(), c.scale);
        EXPECT_EQ(frame->View().GetScrollPosition(), moved);
        EXPECT_EQ(MisdrawnAtScale(expected), 0u);
    }
}

}  // namespace
