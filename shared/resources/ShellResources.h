#pragma once
// What the two programs' resources have in common, as one builder: the menu, toolbar, icon,
// accelerators, string table and About box are the same shape in both, and differ only in the
// texts, sizes, pictures and image command that each program passes here. Qt-free.

#include "platform/ui/AfxResource.h"

#include <string_view>
#include <vector>

struct CProgramResources
{
    LPCTSTR appName;             // "Quelmar": frame title string and application name
    UINT imageCommand;           // ID_SET_FILTER or ID_SET_CORRUPTION
    LPCTSTR imageItem;           // its "&Set" menu item
    LPCTSTR imagePrompt;         // its "prompt\ntooltip" string
    LPCTSTR savePrompt;          // ID_FILE_SAVE's "prompt\ntooltip" string
    LPCTSTR aboutItem;           // the "&Help" menu item
    LPCTSTR aboutCaption;        // the About box
    LPCTSTR aboutName;
    int aboutNameWidth;          // dialog units
    LPCTSTR aboutDescription;
    int aboutDescriptionWidth;   // dialog units
    std::vector<std::string_view> toolBarRows;  // 64 x 16: the four glyphs in button order
    std::vector<std::string_view> iconRows32;
    std::vector<std::string_view> iconRows16;
};

// Styles the programs' dialog templates share.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;

// Every resource of a program but the dialogs of its own (add them to `dialogs`).
CResourceSet ShellResources(const CProgramResources& program);
