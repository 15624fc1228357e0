#pragma once
// Pixel formats, OpenGL rendering contexts and buffer swaps on a window's drawing surface,
// as the platform's WGL offers them; underneath are the window's native QWindow and a
// QOpenGLContext. The OpenGL calls themselves go straight to the system's libGL.

#include "platform/core/WinTypes.h"

#include <string>

class CWnd;

// A window's device context: its drawing surface.
struct HDC__;
using HDC = HDC__*;
// An OpenGL rendering context.
struct HGLRC__;
using HGLRC = HGLRC__*;

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// The one format the layer offers (1): RGBA, double-buffered, OpenGL on a window. 0 when
// the request cannot be met or the system has no OpenGL.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
// Once per window, as the system allows it.
BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd);
int GetPixelFormat(HDC hdc);
HGLRC wglCreateContext(HDC hdc);
// Null and null make no context current.
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
HDC wglGetCurrentDC();
BOOL wglDeleteContext(HGLRC hglrc);
BOOL SwapBuffers(HDC hdc);

// The layer's side: the device context of a window's drawing surface (null when the window
// has none), and its release.
HDC AfxGetWindowDC(CWnd* pWnd);
void AfxReleaseWindowDC(HDC hdc);
