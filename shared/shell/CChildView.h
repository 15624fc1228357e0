#pragma once
// The view that fills the main frame's client area: an OpenGL window that clears to a
// background colour and draws one image at its natural size, centred, top row uppermost, one
// device pixel per image pixel. A right-button press opens the main menu's "&Set" popup.

#include "platform/ui/CClientDC.h"
#include "platform/ui/CWnd.h"
#include "shared/image/RgbaImage.h"

class CChildView : public CWnd
{
public:
    CChildView();
    ~CChildView() override;

    COLORREF m_crBackground;  // every draw clears to it; the frame assigns it

protected:
    HGLRC m_hRC;              // created in OnCreate, deleted in OnDestroy
    CClientDC* m_pDC;         // the window's DC for its whole life; the context renders through it

public:
    CRgbaImage* m_pImage;     // not owned; set once by the frame

    // Redraws the whole client area now; nothing before m_pImage is set.
    void DrawImage();

    // Where the image's top-left pixel goes in a client area whose origin is the bottom-left
    // corner: centred when it fits, else kept at x = 1 and y = clientHeight - 1 so that the
    // top-left part shows.
    static CPoint RasterPosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);

    BOOL InitOpenGL();
    BOOL SetupPixelFormat();

    DECLARE_MESSAGE_MAP()
};
