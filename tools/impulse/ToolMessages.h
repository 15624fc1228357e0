#pragma once
// The tool's message presenter: passes every message on to the one it replaces (stderr
// without a window) and remembers that something was said, so the tool can tell a silent
// refusal from one the image routines already explained.

#include "platform/core/AfxMessageBox.h"

class CToolMessages final : public CMessagePresenter
{
public:
    CToolMessages();
    ~CToolMessages() override;
    CToolMessages(const CToolMessages&) = delete;
    CToolMessages& operator=(const CToolMessages&) = delete;

    int ShowMessage(const CString& text, UINT type) override;
    int Count() const { return m_nCount; }

private:
    CMessagePresenter* m_pPrevious;
    int m_nCount = 0;
};
