// The view's redraw in the quelmar program's real window, 1024 x 768 device pixels of client
// area: an 8000 x 6000 picture (48 megapixels) against one of the window's own size, the large
// one also while it is dragged, and the large one sent whole to OpenGL as a contrast. Prints the
// large-to-small ratio at the end; then the large one fitted into the view and enlarged 32 times,
// each against the small one at 1:1. Needs a display: run it under xvfb-run.
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWinApp.h"
#include "shared/shell/CShellFrame.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QOpenGLContext>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;

CShellFrame* g_pFrame = nullptr;

// Fills the shown image with a picture of that size, as a load leaves it.
void Show(std::int32_t width, std::int32_t height)
{
    CRgbaImage& image = g_pFrame->ShownImage();
    image.Create(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            image.m_pData[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>(x & 0xFF) | (static_cast<std::uint32_t>(y & 0xFF) << 8) | ((static_cast<std::uint32_t>(x + y) & 0xFF) << 16) | 0xFF000000u;
    g_pFrame->View().ResetScroll();
    g_pFrame->View().DrawImage();
}

void Send(QEvent&& event)
{
    QCoreApplication::sendEvent(g_pFrame->View().GetSurface(), &event);
}

void Redraw(benchmark::State& state)
{
    Show(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    // From the middle of the picture, where its every side is cut off.
    const QPointF from(900, 700);
    const QPointF to(from.x() - 3500, from.y() - 2650);
    Send(QMouseEvent(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, {}));
    Send(QMouseEvent(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, {}));
    Send(QMouseEvent(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, {}));
    for (auto _ : state)
        g_pFrame->View().DrawImage();
}

// The 48-megapixel picture fitted into the view (reduced by 8) and enlarged 32 times around the
// view's centre: redraws of an unchanged picture, which draw what shows and nothing more.
void ZoomedRedraw(benchmark::State& state)
{
    Show(8000, 6000);
    CChildView& view = g_pFrame->View();
    if (state.range(0) == 0)
        view.ZoomToFit();
    else
        view.ZoomAround(CViewScale::Enlarged(static_cast<int>(state.range(0))), CPoint(kClientWidth / 2, kClientHeight / 2));
    for (auto _ : state)
        view.Redraw();
    view.ZoomActualSize();
}

// A change of the 48-megapixel picture shown fitted: the reduction is made again, once.
void FittedChange(benchmark::State& state)
{
    Show(8000, 6000);
    g_pFrame->View().ZoomToFit();
    for (auto _ : state)
        g_pFrame->View().DrawImage();
    g_pFrame->View().ZoomActualSize();
}

// A drag: every pointer move redraws the moved picture.
void Drag(benchmark::State& state)
{
    Show(8000, 6000);
    const QPointF start(512, 384);
    Send(QMouseEvent(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, {}));
    int step = 0;
    for (auto _ : state) {
        // To and fro, so that every move moves the picture.
        const QPointF at(start.x() - (step % 2 ? 40 : 0), start.y() - (step % 2 ? 30 : 0));
        ++step;
        Send(QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {}));
    }
    Send(QMouseEvent(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton, {}));
}

// The whole picture sent to OpenGL on every redraw, as before only the visible part was sent.
void WholePictureRedraw(benchmark::State& state)
{
    Show(8000, 6000);
    CSurfaceWindow* surface = g_pFrame->View().GetSurface();
    const CRgbaImage& image = g_pFrame->ShownImage();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glRasterPos2i(1, kClientHeight - 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glDrawPixels(image.m_nWidth, image.m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.m_pData);
        glFinish();
        QOpenGLContext::currentContext()->swapBuffers(surface);
    }
}

BENCHMARK(Redraw)->ArgNames({"width", "height"})->Args({kClientWidth, kClientHeight})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZoomedRedraw)->ArgName("enlarge")->Arg(0)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FittedChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Drag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholePictureRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps each benchmark's time per iteration for the closing note.
class CTimingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;  // in the benchmark's unit
};

// Resizes the window until the view's client area is the size wanted; false if it never is.
bool SetClientSize(int width, int height)
{
    CChildView& view = g_pFrame->View();
    auto* window = static_cast<QMainWindow*>(g_pFrame->GetWidget());
    const double ratio = view.GetSurface()->devicePixelRatio();
    const QSize wanted(qRound(width / ratio), qRound(height / ratio));
    window->resize(window->size() + wanted - view.GetSurface()->size());
    QElapsedTimer deadline;
    deadline.start();
    CRect client;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view.GetClientRect(&client);
    } while ((client.Width() != width || client.Height() != height) && deadline.elapsed() < 10000);
    return client.Width() == width && client.Height() == height;
}

}  // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    if (!AfxWinInit() || !AfxGetApp()->InitInstance()) {
        std::fprintf(stderr, "bench_view: the program's window could not be made (run it under xvfb-run)\n");
        return 1;
    }
    g_pFrame = dynamic_cast<CShellFrame*>(AfxGetMainWnd());
    if (!g_pFrame || !SetClientSize(kClientWidth, kClientHeight)) {
        std::fprintf(stderr, "bench_view: the view cannot be made %d x %d\n", kClientWidth, kClientHeight);
        return 1;
    }

    CTimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.times["Redraw/width:1024/height:768/real_time"];
    const double large = reporter.times["Redraw/width:8000/height:6000/real_time"];
    if (small > 0 && large > 0)
        std::printf("\nRedraw of 8000 x 6000 against 1024 x 768 in a %d x %d view: %.2fx (target at most 1.5x)\n",
                    kClientWidth, kClientHeight, large / small);
    const double fitted = reporter.times["ZoomedRedraw/enlarge:0/real_time"];
    const double enlarged = reporter.times["ZoomedRedraw/enlarge:32/real_time"];
    if (small > 0 && fitted > 0 && enlarged > 0)
        std::printf("Redraw of 8000 x 6000 fitted (reduced by 8), then enlarged 32x, against 1024 x 768 at 1:1: %.2fx, %.2fx (target at most 1.5x)\n",
                    fitted / small, enlarged / small);
    if (const double change = reporter.times["FittedChange/real_time"]; change > 0)
        std::printf("A change of the fitted 48-megapixel picture (its reduction made again): %.2f ms\n", change);
    if (const double drag = reporter.times["Drag/real_time"]; drag > 0)
        std::printf("Redraw while dragging the 48-megapixel picture: %.2f ms per pointer move\n", drag);

    AfxGetMainWnd()->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
