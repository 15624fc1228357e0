#pragma once
// Shows a toolbar button's prompt in the frame's status bar while the mouse rests on it, and
// the idle text again when it leaves.

#include "platform/core/WinTypes.h"

#include <QObject>

class CFlyByFilter : public QObject
{
public:
    CFlyByFilter(UINT nID, QObject* parent) : QObject(parent), m_nID(nID) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UINT m_nID;
};
