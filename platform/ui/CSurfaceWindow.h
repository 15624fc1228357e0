#pragma once
// The native drawing surface of a plain child window: an OpenGL-capable QWindow embedded in
// the window's widget. Its own events (expose, size, focus, mouse, wheel, keys) do not pass
// through the widget, so it hands them to the window's translation itself. Sizes are in device
// pixels.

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
    bool event(QEvent* event) override;

private:
    CWnd* m_pOwner;
};
