#include "shared/shell/CChildView.h"

#include "platform/ui/AfxKeyboard.h"
#include "platform/ui/AfxRes.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "shared/image/ReducedImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// One arrow key's step, in device pixels; a wheel notch moves three of them, as the platform's
// default wheel setting scrolls three lines.
constexpr long long kLineStep = 40;
constexpr long long kWheelLines = 3;

// Shown in the status bar while the picture as loaded is on view.
constexpr LPCTSTR kOriginalPrompt = u"Original";

}  // namespace

BEGIN_MESSAGE_MAP(CChildView, CWnd)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEHWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CChildView::CChildView() : m_crBackground(RGB(255, 245, 221)), m_hRC(nullptr), m_pDC(nullptr), m_pImage(nullptr)
{
}

// Everything was released in OnDestroy.
CChildView::~CChildView() = default;

BOOL CChildView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CWnd::PreCreateWindow(cs))
        return FALSE;
    // A sunken edge, the same width on all four sides, instead of the frame's flat border.
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    cs.style &= ~WS_BORDER;
    // No background brush: only OpenGL paints the view.
    cs.lpszClass = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return TRUE;
}

int CChildView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    return InitOpenGL() ? 0 : -1;
}

BOOL CChildView::InitOpenGL()
{
    m_pDC = new (std::nothrow) CClientDC(this);
    if (!m_pDC || !m_pDC->GetSafeHdc())
        return FALSE;
    if (!SetupPixelFormat())
        return FALSE;
    if (GetPixelFormat(m_pDC->GetSafeHdc()) == 0)
        return FALSE;
    // A context that cannot be made leaves the view blank rather than failing the program.
    m_hRC = wglCreateContext(m_pDC->GetSafeHdc());
    wglMakeCurrent(m_pDC->GetSafeHdc(), m_hRC);

    glShadeModel(GL_FLAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows go down the screen from the raster position: the first row in memory is the top.
    glPixelZoom(1.0f, -1.0f);
    return TRUE;
}

BOOL CChildView::SetupPixelFormat()
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    pfd.iLayerType = PFD_MAIN_PLANE;

    const int format = ChoosePixelFormat(m_pDC->GetSafeHdc(), &pfd);
    if (format == 0)
        return FALSE;
    return SetPixelFormat(m_pDC->GetSafeHdc(), format, &pfd);
}

void CChildView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (cx <= 0 || cy <= 0)
        return;
    // One unit per device pixel, origin at the bottom-left corner. The context has been
    // current since OnCreate.
    glViewport(0, 0, cx, cy);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, cx, 0.0, cy, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    // A moved picture stays within its edges in the new size.
    m_ptScroll = GetScrollPosition();
}

void CChildView::OnPaint()
{
    CPaintDC dc(this);
    Redraw();
}

CPoint CChildView::RasterPosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight)
{
    // Wide enough that no sum overflows; the divisions truncate toward zero as int's do.
    long long x = (static_cast<long long>(clientWidth) - imageWidth - 1) / 2;
    if (x < 1)
        x = 1;
    long long y = (static_cast<long long>(imageHeight) + clientHeight + 1) / 2;
    if (y > clientHeight - 1LL)
        y = clientHeight - 1LL;
    return CPoint(static_cast<LONG>(x), static_cast<LONG>(y));
}

CPoint CChildView::MaxScrollPosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight)
{
    const CPoint raster = RasterPosition(clientWidth, clientHeight, imageWidth, imageHeight);
    // The picture's columns cover raster.x .. raster.x + width; its rows, counted from the top,
    // clientHeight - raster.y .. that + height. What lies past the right or bottom edge can be
    // brought in, no more.
    const long long right = static_cast<long long>(raster.x) + imageWidth - clientWidth;
    const long long bottom = static_cast<long long>(imageHeight) - raster.y;
    return CPoint(static_cast<LONG>(std::max(0LL, right)), static_cast<LONG>(std::max(0LL, bottom)));
}

const CRgbaImage* CChildView::Shown() const
{
    return m_bOriginal && m_pOriginal && m_pOriginal->m_pData ? m_pOriginal : m_pImage;
}

CPoint CChildView::ScaledSize() const
{
    const CRgbaImage* image = Shown();
    if (!image)
        return CPoint();
    // The scaled size goes through the same placement as a picture of that size at 1:1; a length
    // past what an int holds is held at it, still far past any client area.
    const auto clamped = [](long long length) { return static_cast<LONG>(std::min<long long>(length, 0x3FFFFFFF)); };
    return CPoint(clamped(m_scale.Scaled(image->m_nWidth)), clamped(m_scale.Scaled(image->m_nHeight)));
}

CPoint CChildView::ScaledRasterPosition(int clientWidth, int clientHeight) const
{
    const CPoint size = ScaledSize();
    return RasterPosition(clientWidth, clientHeight, size.x, size.y);
}

CPoint CChildView::MaxScroll() const
{
    // Without pixels there is nothing to move.
    const CRgbaImage* image = Shown();
    if (!image || !image->m_pData)
        return CPoint();
    CRect rect;
    GetClientRect(&rect);
    const CPoint size = ScaledSize();
    return MaxScrollPosition(rect.Width(), rect.Height(), size.x, size.y);
}

CPoint CChildView::GetScrollPosition() const
{
    const CPoint limit = MaxScroll();
    return CPoint(std::clamp(m_ptScroll.x, LONG{0}, limit.x), std::clamp(m_ptScroll.y, LONG{0}, limit.y));
}

void CChildView::ResetScroll()
{
    m_ptScroll = CPoint();
    m_bDragging = false;
    m_scale = CViewScale();
    m_nWheelZoom = 0;
}

void CChildView::ScrollTo(long long x, long long y)
{
    const CPoint limit = MaxScroll();
    const CPoint target(static_cast<LONG>(std::clamp(x, 0LL, static_cast<long long>(limit.x))),
                        static_cast<LONG>(std::clamp(y, 0LL, static_cast<long long>(limit.y))));
    if (target == GetScrollPosition())
        return;
    m_ptScroll = target;
    Redraw();
}

void CChildView::UpdateCursor(const CPoint& maxScroll)
{
    const bool movable = maxScroll.x > 0 || maxScroll.y > 0;
    if (!movable)
        m_bDragging = false;
    SetCursor(LoadCursor(nullptr, !movable ? IDC_ARROW : m_bDragging ? AFX_IDC_CLOSEDHAND : AFX_IDC_OPENHAND));
}

void CChildView::DrawImage()
{
    // The picture may have changed: what was made from it is made again when next needed.
    for (Reduction& reduction : m_reductions)
        reduction.source = nullptr;
    Redraw();
}

const CRgbaImage* CChildView::Reduced(const CRgbaImage& image)
{
    Reduction& reduction = m_reductions[&image == m_pOriginal ? 1 : 0];
    const int factor = m_scale.Reduction();
    if (reduction.source == &image && reduction.factor == factor)
        return &reduction.image;
    reduction.source = nullptr;
    if (!ReduceImage(image, factor, reduction.image, ThreadUse::ForPicture(image.PixelCount())))
        return nullptr;
    reduction.source = &image;
    reduction.factor = factor;
    return &reduction.image;
}

void CChildView::Redraw()
{
    const CRgbaImage* image = Shown();
    if (!image)
        return;
    if (!wglMakeCurrent(m_pDC ? m_pDC->GetSafeHdc() : nullptr, m_hRC))
        return;
    HDC hdc = wglGetCurrentDC();
    if (!hdc)
        return;

    CRect rect;
    GetClientRect(&rect);
    const int clientWidth = rect.right - rect.left;
    const int clientHeight = rect.bottom - rect.top;

    glClearColor(GetRValue(m_crBackground) / 255.0f, GetGValue(m_crBackground) / 255.0f,
                 GetBValue(m_crBackground) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Only what falls inside the client area goes to OpenGL: the rows and columns of the picture
    // that show, read out of the whole picture in place. The screen is the same as if the
    // whole picture were drawn at its position. Reduced, the picture drawn is its reduction;
    // enlarged, each pixel is drawn as a square of device pixels.
    const CRgbaImage* drawn = image->m_pData && m_scale.Reduction() > 1 ? Reduced(*image) : image;
    const int enlarge = m_scale.Enlargement();
    const CPoint size = ScaledSize();
    const long long width = size.x;
    const long long height = size.y;
    const CPoint raster = RasterPosition(clientWidth, clientHeight, size.x, size.y);
    const CPoint limit = MaxScroll();
    const long long left = static_cast<long long>(raster.x) - std::min(m_ptScroll.x, limit.x);
    const long long top = static_cast<long long>(raster.y) + std::min(m_ptScroll.y, limit.y);
    const long long firstColumn = std::max(0LL, -left);
    const long long endColumn = std::min(width, clientWidth - left);
    const long long firstRow = std::max(0LL, top - clientHeight);
    const long long endRow = std::min(height, top);
    if (enlarge == 1) {
        // Unmoved, this is the picture's own raster position, which always lies inside the
        // client area.
        glRasterPos2i(static_cast<GLint>(left + firstColumn), static_cast<GLint>(top - firstRow));
        if (drawn && drawn->m_pData && endColumn > firstColumn && endRow > firstRow) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, drawn->m_nWidth);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(firstColumn));
            glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(firstRow));
            glDrawPixels(static_cast<GLsizei>(endColumn - firstColumn), static_cast<GLsizei>(endRow - firstRow), GL_RGBA,
                         GL_UNSIGNED_BYTE, drawn->m_pData);
        }
    } else if (drawn->m_pData && endColumn > firstColumn && endRow > firstRow) {
        // The image pixels whose squares show, the first and last perhaps in part.
        const long long column = firstColumn / enlarge;
        const long long endImageColumn = (endColumn + enlarge - 1) / enlarge;
        const long long row = firstRow / enlarge;
        const long long endImageRow = (endRow + enlarge - 1) / enlarge;
        // A raster position outside the client area would be invalid: it is set inside, then
        // moved by an empty bitmap, which moves it anywhere.
        glRasterPos2i(0, 0);
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(left + column * enlarge), static_cast<GLfloat>(top - row * enlarge), nullptr);
        glPixelZoom(static_cast<GLfloat>(enlarge), -static_cast<GLfloat>(enlarge));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, drawn->m_nWidth);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(column));
        glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(row));
        glDrawPixels(static_cast<GLsizei>(endImageColumn - column), static_cast<GLsizei>(endImageRow - row), GL_RGBA,
                     GL_UNSIGNED_BYTE, drawn->m_pData);
        glPixelZoom(1.0f, -1.0f);
    }
    UpdateCursor(limit);

    glFinish();
    SwapBuffers(hdc);
}

void CChildView::ZoomAround(CViewScale scale, CPoint anchor)
{
    // Without pixels there is nothing to enlarge; the next picture starts at 1:1 anyway.
    const CRgbaImage* image = Shown();
    if (!image || !image->m_pData)
        return;
    CRect rect;
    GetClientRect(&rect);
    const int clientWidth = rect.Width();
    const int clientHeight = rect.Height();
    // The image point under the anchor, from the picture's top-left corner now.
    const CPoint raster = ScaledRasterPosition(clientWidth, clientHeight);
    const CPoint scroll = GetScrollPosition();
    const double before = m_scale.Factor();
    const double u = (anchor.x - (static_cast<double>(raster.x) - scroll.x)) / before;
    const double v = (anchor.y - (static_cast<double>(clientHeight) - raster.y - scroll.y)) / before;
    m_scale = scale;
    // The same point under the anchor at the new scale, as far as the edges allow.
    const CPoint next = ScaledRasterPosition(clientWidth, clientHeight);
    const double after = m_scale.Factor();
    const double x = next.x - (anchor.x - u * after);
    const double y = static_cast<double>(clientHeight) - next.y - (anchor.y - v * after);
    const CPoint limit = MaxScroll();
    m_ptScroll = CPoint(static_cast<LONG>(std::clamp(std::llround(x), 0LL, static_cast<long long>(limit.x))),
                        static_cast<LONG>(std::clamp(std::llround(y), 0LL, static_cast<long long>(limit.y))));
    Redraw();
}

void CChildView::ZoomActualSize()
{
    m_scale = CViewScale();
    m_ptScroll = CPoint();
    Redraw();
}

void CChildView::ZoomToFit()
{
    const CRgbaImage* image = Shown();
    if (!image || !image->m_pData)
        return;
    CRect rect;
    GetClientRect(&rect);
    m_scale = CViewScale::Fit(rect.Width(), rect.Height(), image->m_nWidth, image->m_nHeight);
    m_ptScroll = CPoint();
    Redraw();
}

void CChildView::ShowOriginal(bool show)
{
    if (show && (!m_pOriginal || !m_pOriginal->m_pData))
        return;
    if (show == m_bOriginal)
        return;
    m_bOriginal = show;
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())) {
        if (show)
            frame->SetMessageText(kOriginalPrompt);
        else
            frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    Redraw();
}

void CChildView::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd* main = AfxGetMainWnd();
    CMenu* bar = main ? main->GetMenu() : nullptr;
    // The "&Set" popup; a window without it shows no popup.
    CMenu* popup = bar ? bar->GetSubMenu(2) : nullptr;
    if (popup) {
        CPoint screen = point;
        ClientToScreen(&screen);
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, main);
    }
    CWnd::OnRButtonDown(nFlags, point);
}

void CChildView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnLButtonDown(nFlags, point);
    const CPoint limit = MaxScroll();
    if (limit.x == 0 && limit.y == 0)
        return;
    m_bDragging = true;
    m_ptDragStart = point;
    m_ptDragScroll = GetScrollPosition();
    UpdateCursor(limit);
}

void CChildView::OnMouseMove(UINT nFlags, CPoint point)
{
    CWnd::OnMouseMove(nFlags, point);
    if (!m_bDragging)
        return;
    if (!(nFlags & MK_LBUTTON)) {
        // The release went elsewhere.
        m_bDragging = false;
        UpdateCursor(MaxScroll());
        return;
    }
    // The picture follows the pointer.
    ScrollTo(static_cast<long long>(m_ptDragScroll.x) - (static_cast<long long>(point.x) - m_ptDragStart.x),
             static_cast<long long>(m_ptDragScroll.y) - (static_cast<long long>(point.y) - m_ptDragStart.y));
}

void CChildView::OnLButtonUp(UINT nFlags, CPoint point)
{
    CWnd::OnLButtonUp(nFlags, point);
    if (!m_bDragging)
        return;
    m_bDragging = false;
    UpdateCursor(MaxScroll());
}

BOOL CChildView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    CWnd::OnMouseWheel(nFlags, zDelta, pt);
    if (nFlags & MK_CONTROL) {
        // A step a notch, around the image point under the pointer (pt is on the screen).
        m_nWheelZoom += zDelta;
        CViewScale scale = m_scale;
        for (; m_nWheelZoom >= WHEEL_DELTA; m_nWheelZoom -= WHEEL_DELTA)
            scale = scale.Larger();
        for (; m_nWheelZoom <= -WHEEL_DELTA; m_nWheelZoom += WHEEL_DELTA)
            scale = scale.Smaller();
        if (scale != m_scale) {
            ScreenToClient(&pt);
            ZoomAround(scale, pt);
        }
        return TRUE;
    }
    // Turned away from the user the wheel moves the view up, with Shift to the left.
    const long long step = -static_cast<long long>(zDelta) * kWheelLines * kLineStep / WHEEL_DELTA;
    if (nFlags & MK_SHIFT)
        ScrollBy(step, 0);
    else
        ScrollBy(0, step);
    return TRUE;
}

void CChildView::OnMouseHWheel(UINT nFlags, short zDelta, CPoint pt)
{
    CWnd::OnMouseHWheel(nFlags, zDelta, pt);
    ScrollBy(static_cast<long long>(zDelta) * kWheelLines * kLineStep / WHEEL_DELTA, 0);
}

void CChildView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    CRect rect;
    GetClientRect(&rect);
    // A page keeps one step of the last one in view.
    const long long page = std::max(kLineStep, static_cast<long long>(rect.Height()) - kLineStep);
    const CPoint limit = MaxScroll();
    if (GetKeyState(VK_CONTROL) < 0) {
        const CPoint centre(rect.Width() / 2, rect.Height() / 2);
        switch (nChar) {
        case VK_OEM_PLUS:
        case VK_ADD:
            ZoomAround(m_scale.Larger(), centre);
            return;
        case VK_OEM_MINUS:
        case VK_SUBTRACT:
            ZoomAround(m_scale.Smaller(), centre);
            return;
        case '0':
            ZoomActualSize();
            return;
        case '9':
            ZoomToFit();
            return;
        default:
            break;
        }
    }
    switch (nChar) {
    case VK_OEM_5:
        ShowOriginal(true);
        break;
    case VK_LEFT:
        ScrollBy(-kLineStep, 0);
        break;
    case VK_RIGHT:
        ScrollBy(kLineStep, 0);
        break;
    case VK_UP:
        ScrollBy(0, -kLineStep);
        break;
    case VK_DOWN:
        ScrollBy(0, kLineStep);
        break;
    case VK_PRIOR:
        ScrollBy(0, -page);
        break;
    case VK_NEXT:
        ScrollBy(0, page);
        break;
    case VK_HOME:
        ScrollTo(0, 0);
        break;
    case VK_END:
        ScrollTo(limit.x, limit.y);
        break;
    default:
        break;
    }
}

void CChildView::OnKeyUp(UINT nChar, UINT, UINT)
{
    if (nChar == VK_OEM_5)
        ShowOriginal(false);
}

void CChildView::OnKillFocus(CWnd*)
{
    // The key's release goes elsewhere once the view has lost the keyboard.
    ShowOriginal(false);
}

void CChildView::OnDestroy()
{
    wglMakeCurrent(nullptr, nullptr);
    if (m_hRC) {
        wglDeleteContext(m_hRC);
        m_hRC = nullptr;
    }
    CWnd::OnDestroy();
    if (m_pDC) {
        delete m_pDC;
        m_pDC = nullptr;
    }
}
