/*
 * Stands in as message presenter while alive, counting each message and forwarding it to the
 * presenter it replaced.
 */
#include "tools/impulse/ToolMessages.h"

CToolMessages::CToolMessages() : m_pPrevious(AfxGetMessagePresenter())
{
    AfxSetMessagePresenter(this);
}

CToolMessages::~CToolMessages()
{
    AfxSetMessagePresenter(m_pPrevious);
}

int CToolMessages::ShowMessage(const CString& text, UINT type)
{
    ++m_nCount;
    return m_pPrevious->ShowMessage(text, type);
}
