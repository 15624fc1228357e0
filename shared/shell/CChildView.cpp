#include "shared/shell/CChildView.h"

#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"

#include <GL/gl.h>

#include <new>

BEGIN_MESSAGE_MAP(CChildView, CWnd)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_RBUTTONDOWN()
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
}

void CChildView::OnPaint()
{
    CPaintDC dc(this);
    DrawImage();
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

void CChildView::DrawImage()
{
    if (!m_pImage)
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

    const CPoint raster = RasterPosition(clientWidth, clientHeight, m_pImage->m_nWidth, m_pImage->m_nHeight);
    glRasterPos2i(raster.x, raster.y);
    if (m_pImage->m_pData)
        glDrawPixels(m_pImage->m_nWidth, m_pImage->m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_pImage->m_pData);

    glFinish();
    SwapBuffers(hdc);
}

void CChildView::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd* main = AfxGetMainWnd();
    CMenu* bar = main ? main->GetMenu() : nullptr;
    // The "&Set" popup; a window without it shows no popup.
    CMenu* popup = bar ? bar->GetSubMenu(2) : nullptr;
    if (popup) {
        CRect window;
        CRect client;
        GetWindowRect(&window);
        GetClientRect(&client);
        const int border = (window.Width() - client.Width()) / 2;
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, window.left + point.x + border, window.top + point.y + border, main);
    }
    CWnd::OnRButtonDown(nFlags, point);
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
