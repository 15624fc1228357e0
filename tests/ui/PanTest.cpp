// Moving a picture larger than the view, still at 1:1: dragging, the wheel and the keys, the
// edges it never passes, a direction in which it fits, a resize, and the drawing of only the
// visible part, read back from the screen.

#include "tests/ui/ProgramFixture.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QWheelEvent>

namespace {

class ViewPanTest : public ProgramTest
{
protected:
    CChildView& View() { return frame->View(); }
    CSurfaceWindow* Surface() { return View().GetSurface(); }
    double Ratio() { return Surface()->devicePixelRatio(); }
    // A length in Qt's units that is a whole number of device pixels at every scale the tests
    // run at (multiples of 4 are), in device pixels.
    LONG DeviceLength(int logical) { return static_cast<LONG>(qRound(logical * Ratio())); }

    // A picture of random pixels in the shown image, as a load leaves it.
    void Show(int width, int height)
    {
        MakeRandom(frame->ShownImage(), width, height, 7);
        View().ResetScroll();
        View().DrawImage();
    }
    // How far the picture in the shown image can be moved in the view as it is now.
    CPoint FarthestScroll()
    {
        CRect client;
        View().GetClientRect(&client);
        const CRgbaImage& image = frame->ShownImage();
        return CChildView::MaxScrollPosition(client.Width(), client.Height(), image.m_nWidth, image.m_nHeight);
    }
    // Pixels of the screen that do not show the picture moved to where the view says it is.
    std::size_t MisdrawnPixels() { return WrongPixels(ReadClient(), frame->ShownImage(), RGB(255, 245, 221), View().GetScrollPosition()); }

    Qt::CursorShape Cursor() { return Surface()->cursor().shape(); }
    void Drag(QPoint from, QPoint to, const std::function<void()>& whileHeld = {})
    {
        QTest::mousePress(Surface(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Surface(), to);
        if (whileHeld)
            whileHeld();
        QTest::mouseRelease(Surface(), Qt::LeftButton, {}, to);
    }
    void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF at(20, 20);
        QWheelEvent event(at, Surface()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Surface(), &event);
    }
};

TEST_F(ViewPanTest, DragMovesThePictureWithThePointerAndStopsAtItsEdges)
{
    SetClientSize(400, 300);
    Show(900, 700);
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(Cursor(), Qt::OpenHandCursor);

    // The picture follows the pointer: dragged up and left, the view looks further right and down.
    Drag(QPoint(204, 152), QPoint(104, 100), [&] { EXPECT_EQ(Cursor(), Qt::ClosedHandCursor); });
    EXPECT_EQ(Cursor(), Qt::OpenHandCursor);
    EXPECT_EQ(View().GetScrollPosition(), CPoint(DeviceLength(100), DeviceLength(52)));
    EXPECT_EQ(MisdrawnPixels(), 0u);

    // Far past the corners: the far corner's pixel sits in the client area's corner, and back.
    const CPoint max = FarthestScroll();
    ASSERT_GT(max.x, 0);
    ASSERT_GT(max.y, 0);
    Drag(QPoint(200, 148), QPoint(-1200, -1000));
    EXPECT_EQ(View().GetScrollPosition(), max);
    const std::vector<std::uint32_t> pixels = ReadClient();
    EXPECT_EQ(pixels.back(), frame->ShownImage().m_pData[900 * 700 - 1]);
    EXPECT_EQ(WrongPixels(pixels, frame->ShownImage(), RGB(255, 245, 221), max), 0u);
    Drag(QPoint(4, 4), QPoint(1600, 1200));
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(MisdrawnPixels(), 0u);
}

TEST_F(ViewPanTest, WheelAndKeysMoveThePictureWithinItsEdges)
{
    SetClientSize(400, 300);
    Show(900, 700);
    CRect client;
    View().GetClientRect(&client);
    const CPoint max = FarthestScroll();
    const LONG page = client.Height() - 40;
    struct Step
    {
        const char* what;
        std::function<void()> act;
        CPoint expected;
    };
    const Step steps[] = {
        {"wheel towards the user", [&] { Wheel(QPoint(0, -120)); }, CPoint(0, 120)},
        {"Shift+wheel", [&] { Wheel(QPoint(0, -120), Qt::ShiftModifier); }, CPoint(120, 120)},
        {"wheel tilted right", [&] { Wheel(QPoint(-120, 0)); }, CPoint(240, 120)},
        {"half a notch away", [&] { Wheel(QPoint(0, 60)); }, CPoint(240, 60)},
        {"Right", [&] { PressKey(Qt::Key_Right); }, CPoint(280, 60)},
        {"Down", [&] { PressKey(Qt::Key_Down); }, CPoint(280, 100)},
        {"Left", [&] { PressKey(Qt::Key_Left); }, CPoint(240, 100)},
        {"Up", [&] { PressKey(Qt::Key_Up); }, CPoint(240, 60)},
        {"Page Down", [&] { PressKey(Qt::Key_PageDown); }, CPoint(240, std::min(60 + page, max.y))},
        {"Page Up twice", [&] { PressKey(Qt::Key_PageUp); PressKey(Qt::Key_PageUp); }, CPoint(240, 0)},
        {"wheel away at the top", [&] { Wheel(QPoint(0, 120)); }, CPoint(240, 0)},
        {"End", [&] { PressKey(Qt::Key_End); }, max},
        {"Right and Down at the far corner", [&] { PressKey(Qt::Key_Right); PressKey(Qt::Key_Down); }, max},
        {"Home", [&] { PressKey(Qt::Key_Home); }, CPoint()},
        {"Left at the start", [&] { PressKey(Qt::Key_Left); }, CPoint()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(View().GetScrollPosition(), step.expected);
        EXPECT_EQ(MisdrawnPixels(), 0u);
    }
}

TEST_F(ViewPanTest, ADirectionInWhichThePictureFitsStaysCentred)
{
    SetClientSize(400, 300);
    struct Case
    {
        int width, height;
        bool across, down;  // the directions in which it does not fit
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {900, 100, true, false, Qt::OpenHandCursor},
        {100, 700, false, true, Qt::OpenHandCursor},
        {120, 80, false, false, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Show(c.width, c.height);
        EXPECT_EQ(Cursor(), c.cursor);
        const CPoint max = FarthestScroll();
        EXPECT_EQ(max.x > 0, c.across);
        EXPECT_EQ(max.y > 0, c.down);
        // Every way of moving, each as far as it goes.
        PressKey(Qt::Key_End);
        Drag(QPoint(200, 148), QPoint(-1200, -1000));
        Wheel(QPoint(0, -1200));
        Wheel(QPoint(0, -1200), Qt::ShiftModifier);
        EXPECT_EQ(View().GetScrollPosition(), max);
        EXPECT_EQ(MisdrawnPixels(), 0u);
    }
}

TEST_F(ViewPanTest, AResizeKeepsThePictureWithinItsEdges)
{
    SetClientSize(400, 300);
    Show(900, 700);
    PressKey(Qt::Key_End);
    const CPoint before = View().GetScrollPosition();
    SetClientSize(600, 500);
    const CPoint after = View().GetScrollPosition();
    EXPECT_EQ(after, FarthestScroll());
    EXPECT_LT(after.x, before.x);
    EXPECT_LT(after.y, before.y);
    EXPECT_EQ(MisdrawnPixels(), 0u);
    // A step back from the far corner moves at once: nothing past the edge was kept.
    PressKey(Qt::Key_Left);
    EXPECT_EQ(View().GetScrollPosition(), CPoint(after.x - 40, after.y));

    SetClientSize(1000, 800);
    EXPECT_EQ(View().GetScrollPosition(), CPoint());
    EXPECT_EQ(Cursor(), Qt::ArrowCursor);
    EXPECT_EQ(MisdrawnPixels(), 0u);
}

TEST_F(ViewPanTest, OnlyTheVisiblePartIsDrawnAndTheScreenIsAsIfTheWholePictureWere)
{
    SetClientSize(400, 300);
    CRect client;
    View().GetClientRect(&client);
    // Odd sizes: no row or column falls on a boundary by luck.
    Show(901, 703);
    const CRgbaImage& image = frame->ShownImage();
    const CPoint raster = CChildView::RasterPosition(client.Width(), client.Height(), image.m_nWidth, image.m_nHeight);
    const std::function<void()> moves[] = {
        [] {},
        [&] { Drag(QPoint(204, 152), QPoint(104, 100)); },
        [&] { PressKey(Qt::Key_End); },
        [&] { Drag(QPoint(200, 148), QPoint(1600, 148)); },
    };
    for (const auto& move : moves) {
        move();
        const CPoint scroll = View().GetScrollPosition();
        SCOPED_TRACE(testing::Message() << scroll.x << "," << scroll.y);
        View().DrawImage();
        const std::vector<std::uint32_t> visible = ReadClient();

        // The whole picture, drawn from its raster position moved by the scroll position (a
        // position outside the client area can only be reached by moving a valid one).
        ASSERT_NE(QOpenGLContext::currentContext(), nullptr);
        glClearColor(255 / 255.0f, 245 / 255.0f, 221 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glRasterPos2i(raster.x, raster.y);
        glBitmap(0, 0, 0, 0, static_cast<GLfloat>(-scroll.x), static_cast<GLfloat>(scroll.y), nullptr);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glDrawPixels(image.m_nWidth, image.m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.m_pData);
        glFinish();
        QOpenGLContext::currentContext()->swapBuffers(Surface());
        const std::vector<std::uint32_t> whole = ReadClient();

        EXPECT_TRUE(visible == whole);
        EXPECT_EQ(WrongPixels(visible, image, RGB(255, 245, 221), scroll), 0u);
    }
}

}  // namespace
