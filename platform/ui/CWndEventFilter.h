#pragma once
// Hands the events of a window's widget to the window's translation into messages.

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
