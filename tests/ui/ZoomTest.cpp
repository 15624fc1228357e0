// Enlarging and reducing the view's picture, read back from the screen: whole-pixel squares,
// averaged reductions, the steps and the keys, fitting, zooming around the pointer, panning at
// other scales, and the picture as loaded while backslash is held.

#include "tests/ui/ProgramFixture.h"

#include <QWheelEvent>

namespace {

class ViewZoomTest : public CommandTest
{
protected:
    CChildView& View() { return frame->View(); }
    CSurfaceWindow* Surface() { return View().GetSurface(); }

    void Show(const CRgbaImage& picture)
    {
        ASSERT_TRUE(CopyImage(picture, frame->ShownImage()));
        View().ResetScroll();
        View().DrawImage();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) { PressKey(key, modifiers); }
    // Ctrl+wheel, one notch towards (+) or away from (-) the screen, with the pointer on the
    // client pixel `device`.
    void ControlWheel(QPoint device, int notches)
    {
        const QPointF at = QPointF(device) / Surface()->devicePixelRatio();
        QWheelEvent event(at, Surface()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Surface(), &event);
    }
};

// Nine colours, one a pixel: a square at 4x shows which pixel went where.
void MakeChecker(CRgbaImage& picture)
{
    ASSERT_TRUE(picture.Create(3, 3));
    for (int i = 0; i < 9; ++i)
        picture.m_pData[i] = Rgba(static_cast<std::uint8_t>(i * 28), static_cast<std::uint8_t>(255 - i * 20), i % 2 ? 255 : 0);
}

TEST_F(ViewZoomTest, StepsEnlargeIntoExactSquaresAndCtrl0RestoresTheFirstPlacement)
{
    SetClientSize(200, 160);
    CRgbaImage checker;
    MakeChecker(checker);
    Show(checker);
    const struct
    {
        Qt::Key key;
        CViewScale scale;
    } steps[] = {
        {Qt::Key_Plus, CViewScale::Enlarged(2)},  {Qt::Key_Equal, CViewScale::Enlarged(3)}, {Qt::Key_Plus, CViewScale::Enlarged(4)},
        {Qt::Key_Minus, CViewScale::Enlarged(3)}, {Qt::Key_Plus, CViewScale::Enlarged(4)},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(View().GetScale(), step.scale);
        EXPECT_EQ(MisdrawnAtScale(checker), 0u);
    }
    // At 4x the middle pixel is a 4 x 4 square, its neighbours' squares beside it.
    const std::vector<std::uint32_t> pixels = ReadClient();
    CRect client;
    View().GetClientRect(&client);
    const CPoint raster = CChildView::RasterPosition(client.Width(), client.Height(), 12, 12);
    const int top = client.Height() - raster.y;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(pixels[static_cast<std::size_t>(top + y) * client.Width() + raster.x + x], checker.m_pData[(y / 4) * 3 + x / 4]) << x << "," << y;

    Key(Qt::Key_0);
    EXPECT_TRUE(View().GetScale().IsActualSize());
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(WrongPixels(ReadClient(), checker, RGB(255, 245, 221)), 0u);
    // Without Ctrl the keys do not zoom.
    Key(Qt::Key_Plus, Qt::NoModifier);
    EXPECT_TRUE(View().GetScale().IsActualSize());
}

TEST_F(ViewZoomTest, FitShowsTheWholePictureLargeOrSmall)
{
    SetClientSize(400, 300);
    CRect client;
    View().GetClientRect(&client);
    CRgbaImage large;
    MakeRandom(large, 900, 700, 3);
    Show(large);
    Key(Qt::Key_9);
    const CViewScale fit = View().GetScale();
    EXPECT_EQ(fit, CViewScale::Fit(client.Width(), client.Height(), 900, 700));
    EXPECT_GT(fit.Reduction(), 1);
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(MisdrawnAtScale(large), 0u);
    // The far corner's mean is on the screen.
    CRgbaImage reduced;
    ASSERT_TRUE(ReduceImage(large, fit.Reduction(), reduced));
    const std::vector<std::uint32_t> pixels = ReadClient();
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), reduced.m_pData[reduced.m_nWidth * reduced.m_nHeight - 1]), pixels.end());

    CRgbaImage small;
    MakeRandom(small, 30, 20, 4);
    Show(small);
    Key(Qt::Key_9);
    EXPECT_EQ(View().GetScale(), CViewScale::Enlarged(std::min(client.Width() / 30, client.Height() / 20)));
    EXPECT_EQ(MisdrawnAtScale(small), 0u);
}

TEST_F(ViewZoomTest, AReducedNoisePictureShowsItsAverage)
{
    SetClientSize(400, 300);
    // Black and white at random, as heavy noise leaves a picture; picking pixels would show a
    // pattern of black and white, averaging shows grey.
    CRgbaImage noise;
    MakeRandom(noise, 640, 480, 9);
    std::uint64_t sum = 0;
    for (int i = 0; i < 640 * 480; ++i) {
        noise.m_pData[i] = (noise.m_pData[i] & 1) ? Rgba(255, 255, 255) : Rgba(0, 0, 0);
        sum += noise.m_pData[i] & 0xFF;
    }
    Show(noise);
    Key(Qt::Key_Minus);
    Key(Qt::Key_Minus);
    ASSERT_EQ(View().GetScale(), CViewScale::Reduced(4));
    EXPECT_EQ(MisdrawnAtScale(noise), 0u);
    // The shown picture's mean is the picture's, and no shown pixel is black or white.
    CRect client;
    View().GetClientRect(&client);
    const CPoint raster = CChildView::RasterPosition(client.Width(), client.Height(), 160, 120);
    const std::vector<std::uint32_t> pixels = ReadClient();
    std::uint64_t shown = 0;
    int extremes = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::uint32_t red = pixels[static_cast<std::size_t>(client.Height() - raster.y + y) * client.Width() + raster.x + x] & 0xFF;
            shown += red;
            extremes += red == 0 || red == 255;
        }
    EXPECT_NEAR(static_cast<double>(shown) / (160 * 120), static_cast<double>(sum) / (640 * 480), 0.5);
    EXPECT_EQ(extremes, 0);
}

TEST_F(ViewZoomTest, PanningKeepsItsEdgesAtEveryScale)
{
    SetClientSize(400, 300);
    CRect client;
    View().GetClientRect(&client);
    CRgbaImage picture;
    MakeRandom(picture, 900, 700, 5);
    Show(picture);
    for (const int steps : {-1, 6}) {  // 1/2, then 8x: 1, 2, 3, 4, 6, 8 from 1/2
        for (int i = 0; i < std::abs(steps); ++i)
            Key(steps < 0 ? Qt::Key_Minus : Qt::Key_Plus);
        const CViewScale scale = View().GetScale();
        SCOPED_TRACE(scale.Factor());
        const CPoint max = CChildView::MaxScrollPosition(client.Width(), client.Height(), static_cast<int>(scale.Scaled(900)),
                                                         static_cast<int>(scale.Scaled(700)));
        PressKey(Qt::Key_End);
        EXPECT_EQ(View().GetScrollPosition(), max);
        EXPECT_EQ(MisdrawnAtScale(picture), 0u);
        PressKey(Qt::Key_Right);
        EXPECT_EQ(View().GetScrollPosition(), max);
        PressKey(Qt::Key_Home);
        EXPECT_EQ(View().GetScrollPosition(), CPoint());
        EXPECT_EQ(MisdrawnAtScale(picture), 0u);
    }
    EXPECT_EQ(View().GetScale(), CViewScale::Enlarged(8));
}

TEST_F(ViewZoomTest, CtrlWheelKeepsThePixelUnderThePointer)
{
    SetClientSize(400, 300);
    CRgbaImage picture;
    MakeRandom(picture, 300, 200, 6);
    Show(picture);
    const QPoint pointer(150, 101);
    CRect client;
    View().GetClientRect(&client);
    const auto under = [&] { return ReadClient()[static_cast<std::size_t>(pointer.y()) * client.Width() + pointer.x()]; };
    const std::uint32_t before = under();
    for (const int notches : {1, 1, 2, -1}) {
        ControlWheel(pointer, notches);
        EXPECT_EQ(under(), before) << View().GetScale().Factor();
        EXPECT_EQ(MisdrawnAtScale(picture), 0u);
    }
    EXPECT_EQ(View().GetScale(), CViewScale::Enlarged(4));
}

TEST_F(ViewZoomTest, BackslashShowsThePictureAsLoadedWhileHeld)
{
    SetClientSize(300, 200);
    CRgbaImage loaded;
    MakeRandom(loaded, 120, 90, 8);
    Load(WriteBmp("loaded.bmp", loaded));
    Key(Qt::Key_Plus);
    // The picture changes as the program's command would change it.
    CRgbaImage changed;
    MakeRandom(changed, 120, 90, 9);
    ASSERT_TRUE(CopyImage(changed, frame->ShownImage()));
    View().DrawImage();
    EXPECT_EQ(MisdrawnAtScale(changed), 0u);

    QTest::keyPress(Keyboard(), Qt::Key_Backslash);
    EXPECT_TRUE(View().ShowingOriginal());
    EXPECT_EQ(MisdrawnAtScale(loaded), 0u);
    EXPECT_EQ(Status(), "Original");
    // Pressed again while held, nothing changes.
    QTest::keyPress(Keyboard(), Qt::Key_Backslash);
    EXPECT_EQ(MisdrawnAtScale(loaded), 0u);
    QTest::keyRelease(Keyboard(), Qt::Key_Backslash);
    EXPECT_FALSE(View().ShowingOriginal());
    EXPECT_EQ(MisdrawnAtScale(changed), 0u);
    EXPECT_EQ(Status(), IdleText());
    EXPECT_EQ(View().GetScale(), CViewScale::Enlarged(2));
}

TEST_F(ViewZoomTest, ALoadStartsAtActualSize)
{
    SetClientSize(300, 200);
    CRgbaImage picture;
    MakeRandom(picture, 500, 400, 10);
    const std::string path = WriteBmp("big.bmp", picture);
    Load(path);
    Key(Qt::Key_Plus);
    PressKey(Qt::Key_End);
    Load(path);
    EXPECT_TRUE(View().GetScale().IsActualSize());
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(WrongPixels(ReadClient(), picture, RGB(255, 245, 221)), 0u);
}

}  // namespace

namespace {

TEST(ViewScale, StepsFitAndScaledLengths)
{
    const CViewScale half = CViewScale::Reduced(2);
    const CViewScale one;
    // Up and down the steps, from steps and from scales between them (as a fit gives).
    const struct
    {
        CViewScale from, larger, smaller;
    } steps[] = {
        {CViewScale::Reduced(16), CViewScale::Reduced(8), CViewScale::Reduced(16)},
        {CViewScale::Reduced(5), CViewScale::Reduced(4), CViewScale::Reduced(8)},
        {half, one, CViewScale::Reduced(4)},
        {one, CViewScale::Enlarged(2), half},
        {CViewScale::Enlarged(5), CViewScale::Enlarged(6), CViewScale::Enlarged(4)},
        {CViewScale::Enlarged(12), CViewScale::Enlarged(16), CViewScale::Enlarged(8)},
        {CViewScale::Enlarged(32), CViewScale::Enlarged(32), CViewScale::Enlarged(24)},
        {CViewScale::Reduced(40), CViewScale::Reduced(16), CViewScale::Reduced(40)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.from.Factor());
        EXPECT_EQ(step.from.Larger(), step.larger);
        EXPECT_EQ(step.from.Smaller(), step.smaller);
    }
    // Client 400 x 300: a picture that fits is enlarged by the largest whole factor (at most
    // 32), one that does not is reduced by the smallest that fits its rounded-up size.
    const struct
    {
        int width, height;
        CViewScale fit;
    } fits[] = {
        {400, 300, one},  {401, 300, half}, {800, 600, half}, {801, 10, CViewScale::Reduced(3)},
        {10, 601, CViewScale::Reduced(3)}, {199, 100, CViewScale::Enlarged(2)}, {100, 99, CViewScale::Enlarged(3)},
        {1, 1, CViewScale::Enlarged(32)}, {8000, 6000, CViewScale::Reduced(20)},
    };
    for (const auto& fit : fits) {
        SCOPED_TRACE(testing::Message() << fit.width << " x " << fit.height);
        const CViewScale scale = CViewScale::Fit(400, 300, fit.width, fit.height);
        EXPECT_EQ(scale, fit.fit);
        EXPECT_LE(scale.Scaled(fit.width), 400);
        EXPECT_LE(scale.Scaled(fit.height), 300);
    }
    EXPECT_EQ(CViewScale::Reduced(3).Scaled(10), 4);
    EXPECT_EQ(CViewScale::Enlarged(3).Scaled(10), 30);
    EXPECT_EQ(CViewScale::Fit(0, 300, 10, 10), one);
}

}  // namespace
