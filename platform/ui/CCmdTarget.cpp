/*
 * Walks an object's chain of message maps, from the most derived map through each base map, to
 * find a command handler or a window-message entry. Each map's entry list ends at an entry whose
 * message is 0.
 */
#include "platform/ui/CCmdTarget.h"

namespace {

const AFX_MSGMAP* BaseMapOf(const AFX_MSGMAP* map)
{
    // A map with no base-map function ends the chain.
    return map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
}

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds only the end marker, so the walk stops here without a match.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = BaseMapOf(map)) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage != 0; ++e) {
            // A command entry matches only when message, notification code and id all agree.
            if (e->nMessage != WM_COMMAND || e->nCode != nCode || e->nID != nID)
                continue;
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            if (e->pfnCommand(*this, nID, static_cast<CCmdUI*>(pExtra)))
                return TRUE;
            // An _EX handler declined: the search goes on.
        }
    }
    return FALSE;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = BaseMapOf(map))
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage != 0; ++e)
            if (e->nMessage == nMessage && e->pfnMessage)
                return e;
    return nullptr;
}
