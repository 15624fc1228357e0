/*
 * Implements the WGL calls over a window's CSurfaceWindow and a QOpenGLContext. AfxGetWindowDC
 * wraps the surface in a device-context record, SetPixelFormat fixes the surface's format and
 * creates its native window, wglCreateContext builds a context with that format, and
 * wglMakeCurrent binds it to the surface; calls must come in that order before SwapBuffers works.
 * g_currentDC remembers the bound record for wglGetCurrentDC, and the paths that end or fail a
 * binding, or release that record, clear it.
 */
#include "platform/ui/Wgl.h"

#include "platform/ui/AfxDisplay.h"
#include "platform/ui/CSurfaceWindow.h"
#include "platform/ui/CWnd.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

struct HDC__
{
    // A QPointer turns null when the surface is deleted, so every call checks it and fails on a
    // record whose window is gone.
    QPointer<CSurfaceWindow> surface;
};

struct HGLRC__
{
    QOpenGLContext context;
};

namespace {

HDC g_currentDC = nullptr;

// The only format number ever handed out or accepted.
constexpr int kOnlyFormat = 1;

QSurfaceFormat FormatFor(const PIXELFORMATDESCRIPTOR& pfd)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior((pfd.dwFlags & PFD_DOUBLEBUFFER) ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    // 24 colour bits or more give 8 bits per channel; fewer give 5, so 16 bits yield 5-5-5.
    const int channel = pfd.cColorBits >= 24 ? 8 : 5;
    format.setRedBufferSize(channel);
    format.setGreenBufferSize(channel);
    format.setBlueBufferSize(channel);
    format.setAlphaBufferSize(pfd.cAlphaBits);
    // The closest depth buffer the system has, as the platform's choice does.
    format.setDepthBufferSize(pfd.cDepthBits > 24 ? 24 : pfd.cDepthBits);
    format.setStencilBufferSize(pfd.cStencilBits);
    return format;
}

}  // namespace

HDC AfxGetWindowDC(CWnd* pWnd)
{
    if (!pWnd || !pWnd->GetSurface())
        return nullptr;
    // A fresh record each call; the caller frees it with AfxReleaseWindowDC.
    return new HDC__{pWnd->GetSurface()};
}

void AfxReleaseWindowDC(HDC hdc)
{
    // Forgotten before deletion, so wglGetCurrentDC never returns the freed record.
    if (hdc && g_currentDC == hdc)
        g_currentDC = nullptr;
    delete hdc;
}

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd)
{
    if (!hdc || !hdc->surface || !ppfd || ppfd->nSize != sizeof(PIXELFORMATDESCRIPTOR))
        return 0;
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((ppfd->dwFlags & needed) != needed || ppfd->iPixelType != PFD_TYPE_RGBA)
        return 0;
    // The format is offered only when AfxOpenGLMissing reports nothing missing.
    return AfxOpenGLMissing().empty() ? kOnlyFormat : 0;
}

BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd)
{
    if (!hdc || !hdc->surface || !ppfd || iPixelFormat != kOnlyFormat)
        return FALSE;
    CSurfaceWindow* surface = hdc->surface;
    // A second call succeeds only for the same format, and leaves the surface alone.
    if (surface->m_nPixelFormat != 0)
        return surface->m_nPixelFormat == iPixelFormat;
    surface->setFormat(FormatFor(*ppfd));
    surface->create();
    // On failure m_nPixelFormat stays 0, so wglCreateContext refuses and a later SetPixelFormat
    // may try again.
    if (!surface->handle())
        return FALSE;
    surface->m_nPixelFormat = iPixelFormat;
    return TRUE;
}

int GetPixelFormat(HDC hdc)
{
    return hdc && hdc->surface ? hdc->surface->m_nPixelFormat : 0;
}

HGLRC wglCreateContext(HDC hdc)
{
    if (!hdc || !hdc->surface || hdc->surface->m_nPixelFormat == 0)
        return nullptr;
    auto* rc = new HGLRC__;
    // The context asks for the format SetPixelFormat gave the surface, so the two match.
    rc->context.setFormat(hdc->surface->requestedFormat());
    if (!rc->context.create()) {
        delete rc;
        return nullptr;
    }
    return rc;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    if (!hdc && !hglrc) {
        if (QOpenGLContext* current = QOpenGLContext::currentContext())
            current->doneCurrent();
        g_currentDC = nullptr;
        return TRUE;
    }
    // Any failed binding leaves no record remembered as current.
    if (!hdc || !hglrc || !hdc->surface || !hglrc->context.makeCurrent(hdc->surface)) {
        g_currentDC = nullptr;
        return FALSE;
    }
    g_currentDC = hdc;
    return TRUE;
}

HDC wglGetCurrentDC()
{
    // Null whenever this thread has no current context, even if a record is remembered.
    return QOpenGLContext::currentContext() ? g_currentDC : nullptr;
}

BOOL wglDeleteContext(HGLRC hglrc)
{
    if (!hglrc)
        return FALSE;
    // A current context is released first, so no deleted context stays current.
    if (QOpenGLContext::currentContext() == &hglrc->context) {
        hglrc->context.doneCurrent();
        g_currentDC = nullptr;
    }
    delete hglrc;
    return TRUE;
}

BOOL SwapBuffers(HDC hdc)
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // Only the surface the current context is bound to can be swapped.
    if (!hdc || !hdc->surface || !current || current->surface() != hdc->surface)
        return FALSE;
    // A surface that is not on screen has nothing to show.
    if (!hdc->surface->isExposed())
        return FALSE;
    current->swapBuffers(hdc->surface);
    return TRUE;
}
