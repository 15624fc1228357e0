#pragma once
// The native drawing surface of a plain child window: an OpenGL-capable QWindow embedded in
// the window's widget. It reports its own expose, resize, mouse and focus events to the
// window, because they do not pass through the widget. Sizes are in device pixels.

#include <QWindow>

class CWnd;

class CSurfaceWindow : public QWindow
{
public:
    explicit CSurfaceWindow(CWnd* pOwner);

    CWnd* Owner() const { return m_pOwner; }
    void Detach() { m_pOwner = nullptr; }
    int DeviceWidth() const;
    int DeviceHeight() const;

    // The pixel format set on the surface (0 until SetPixelFormat), as the system keeps it.
    int m_nPixelFormat = 0;

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CWnd* m_pOwner;
};
