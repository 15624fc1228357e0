#pragma once
// Turns a window's widget events into its window messages: size, close, activation (the
// frame's focus), right-button press.

#include <QObject>

class CWnd;

class CWndEventFilter : public QObject
{
public:
    CWndEventFilter(CWnd* pOwner, QObject* parent) : QObject(parent), m_pOwner(pOwner) {}
    void Detach() { m_pOwner = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWnd* m_pOwner;
};
