#pragma once
// The root of everything that receives commands: owns the message-map chain walk.

#include "platform/ui/AfxMsg.h"

class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the command (CN_COMMAND) or its state handler (CN_UPDATE_COMMAND_UI, pExtra is the
    // CCmdUI*) from this object's map chain. With pHandlerInfo only tells whether a handler exists.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry for a window message in the chain, most derived class first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage) const;
};
