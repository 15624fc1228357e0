#pragma once
// The view that fills the main frame's client area: an OpenGL window that clears to a
// background colour and draws one image at its natural size, centred, top row uppermost, one
// device pixel per image pixel. A right-button press opens the main menu's "&Set" popup.
// A picture wider or taller than the view can be moved in each direction where it does not fit:
// dragged with the left button, by the wheel (Shift+wheel across), the arrow keys, Page Up/Down
// and Home/End; it never moves past its edges.
// It can be enlarged and reduced: Ctrl+wheel around the pointer, Ctrl+Plus and Ctrl+Minus around
// the view's centre, Ctrl+0 back to 1:1 and the first placement, Ctrl+9 the whole picture. While
// backslash is held the view shows the picture as loaded instead, at the same scale and place.

#include "platform/ui/CClientDC.h"
#include "platform/ui/CWnd.h"
#include "shared/image/RgbaImage.h"
#include "shared/shell/ViewScale.h"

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
    // The picture as loaded, shown while backslash is held; not owned, set once by the frame.
    const CRgbaImage* m_pOriginal = nullptr;

    // Redraws the whole client area now; nothing before m_pImage is set. The picture may have
    // changed since the last draw.
    void DrawImage();
    // A new picture came: it shows at 1:1 from its first placement. Does not draw.
    void ResetScroll();

    // Draws again, the picture unchanged since the last draw: what was prepared for it at this
    // scale (a reduction) serves again, as for a paint.
    void Redraw();

    CViewScale GetScale() const { return m_scale; }
    // Shows the picture at `scale`, keeping the image point under the client pixel `anchor`
    // (top-left origin) where it is, and draws.
    void ZoomAround(CViewScale scale, CPoint anchor);
    // 1:1 at the first placement; the whole picture, centred. Both draw.
    void ZoomActualSize();
    void ZoomToFit();
    // Whether the picture as loaded is showing in place of the current one.
    bool ShowingOriginal() const { return m_bOriginal; }
    // How far the picture has been moved from its first placement: the view looks x device
    // pixels further right and y further down. Always within MaxScrollPosition.
    CPoint GetScrollPosition() const;

    // Where the image's top-left pixel goes in a client area whose origin is the bottom-left
    // corner: centred when it fits, else kept at x = 1 and y = clientHeight - 1 so that the
    // top-left part shows.
    static CPoint RasterPosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight);
    // The farthest the picture can be moved from there: as far as its right and bottom edges
    // reach the client area's; 0 in a direction in which it fits. Unlike the raster position,
    // y counts downwards.
    static CPoint MaxScrollPosition(int clientWidth, int clientHeight, int imageWidth, int imageHeight);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnMouseHWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKillFocus(CWnd* pNewWnd);

    BOOL InitOpenGL();
    BOOL SetupPixelFormat();

private:
    // The picture being shown: the current one, or the one as loaded while backslash is held.
    const CRgbaImage* Shown() const;
    // Its size in device pixels at the current scale, and where that size is placed.
    CPoint ScaledSize() const;
    CPoint ScaledRasterPosition(int clientWidth, int clientHeight) const;
    // The reduction of `image` at the current scale, made when the picture or the scale changed.
    const CRgbaImage* Reduced(const CRgbaImage& image);
    void ShowOriginal(bool show);
    // The picture's farthest position in the current client area; 0, 0 without pixels.
    CPoint MaxScroll() const;
    // Moves the picture so that the view looks at (x, y), kept within its edges, and draws when
    // it moved.
    void ScrollTo(long long x, long long y);
    void ScrollBy(long long dx, long long dy) { ScrollTo(m_ptScroll.x + dx, m_ptScroll.y + dy); }
    // An open hand over a picture that can move, a closed one while it is dragged, else the arrow.
    void UpdateCursor(const CPoint& maxScroll);

    CPoint m_ptScroll;       // kept within MaxScroll, except while the client area is empty
    bool m_bDragging = false;
    CPoint m_ptDragStart;    // where the drag began, client pixels
    CPoint m_ptDragScroll;   // the position then
    CViewScale m_scale;
    bool m_bOriginal = false;
    int m_nWheelZoom = 0;    // wheel turned with Ctrl, in parts of a notch not yet used
    // Reductions made for the current scale, of the current picture and of the one as loaded.
    struct Reduction
    {
        const CRgbaImage* source = nullptr;
        int factor = 0;
        CRgbaImage image;
    };
    Reduction m_reductions[2];

    DECLARE_MESSAGE_MAP()
};
