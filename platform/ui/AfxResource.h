#pragma once
// Resources as data. Each program owns one CResourceSet (menu, toolbar, bitmaps, icon,
// accelerators, string table, dialog templates) and the layer loads from it by resource id,
// as the original platform loads from the executable's resource section. Qt-free.

#include "platform/core/WinTypes.h"
#include "platform/ui/AfxRes.h"

#include <array>
#include <string_view>
#include <vector>

// A menu item: a command (id, text), a popup (text, items) or a separator (no text).
struct CMenuItemResource
{
    UINT id = 0;
    LPCTSTR text = nullptr;
    std::vector<CMenuItemResource> items = {};

    bool IsSeparator() const { return text == nullptr; }
    bool IsPopup() const { return !items.empty(); }
};

struct CMenuResource
{
    UINT id;
    std::vector<CMenuItemResource> popups;  // the menu bar, left to right
};

// Buttons left to right; ID_SEPARATOR is a gap. Button i (gaps not counted) shows glyph i of
// the bitmap with the same id.
struct CToolBarResource
{
    UINT id;
    int buttonWidth;
    int buttonHeight;
    std::vector<UINT> items;
};

// The standard 16-colour palette: black, maroon, green, olive, navy, purple, teal, silver, grey,
// red, lime, yellow, blue, fuchsia, aqua, white.
inline constexpr std::array<COLORREF, 16> kStandardPalette = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// A 16-colour picture: each row is a string of `width` hex digits, top row first, each digit
// an index into the palette.
struct CBitmapResource
{
    UINT id;
    int width;
    int height;
    std::array<COLORREF, 16> palette;
    std::vector<std::string_view> rows;

    // The palette index of pixel (x, y): its hex digit, in either case. Any other character
    // reads as 0, so that a bad digit never reaches outside the palette; a pixel the rows do not
    // reach has no index (-1).
    int IndexAt(int x, int y) const
    {
        if (x < 0 || y < 0 || static_cast<std::size_t>(y) >= rows.size() ||
            static_cast<std::size_t>(x) >= rows[static_cast<std::size_t>(y)].size())
            return -1;
        const char digit = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        if (digit >= '0' && digit <= '9')
            return digit - '0';
        if (digit >= 'a' && digit <= 'f')
            return digit - 'a' + 10;
        if (digit >= 'A' && digit <= 'F')
            return digit - 'A' + 10;
        return 0;
    }
};

struct CIconResource
{
    UINT id;
    std::vector<CBitmapResource> images;  // one per size, fully opaque
};

struct CAcceleratorResource
{
    BYTE flags;  // FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT
    WORD key;    // virtual key code ('C' for the C key)
    WORD command;
};

struct CAcceleratorTableResource
{
    UINT id;
    std::vector<CAcceleratorResource> entries;
};

struct CStringResource
{
    UINT id;
    LPCTSTR text;  // for commands: "prompt\ntooltip"
};

// A command's string in its two parts: the status-bar prompt and the tooltip.
struct CCommandStrings
{
    std::u16string_view prompt;
    std::u16string_view tooltip;
};

// One control of a dialog template, in dialog units. For an SS_ICON static, `resource` names
// the icon.
struct CDialogItemResource
{
    LPCTSTR windowClass;  // u"BUTTON", u"EDIT", u"STATIC" or u"msctls_trackbar32"
    LPCTSTR text;
    int id;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle = 0;
    UINT resource = 0;
};

struct CDialogResource
{
    UINT id;
    LPCTSTR caption;
    int x, y, cx, cy;
    DWORD style;
    LPCTSTR fontName;
    int pointSize;
    std::vector<CDialogItemResource> items;  // template order, which is the tab order
};

struct CResourceSet
{
    std::vector<CMenuResource> menus;
    std::vector<CToolBarResource> toolBars;
    std::vector<CBitmapResource> bitmaps;
    std::vector<CIconResource> icons;
    std::vector<CAcceleratorTableResource> accelerators;
    std::vector<CStringResource> strings;
    std::vector<CDialogResource> dialogs;

    template <class T>
    static const T* FindIn(const std::vector<T>& list, UINT id)
    {
        for (const T& item : list)
            if (item.id == id)
                return &item;
        return nullptr;
    }
    const CMenuResource* FindMenu(UINT id) const { return FindIn(menus, id); }
    const CToolBarResource* FindToolBar(UINT id) const { return FindIn(toolBars, id); }
    const CBitmapResource* FindBitmap(UINT id) const { return FindIn(bitmaps, id); }
    const CIconResource* FindIcon(UINT id) const { return FindIn(icons, id); }
    const CAcceleratorTableResource* FindAccelerators(UINT id) const { return FindIn(accelerators, id); }
    const CDialogResource* FindDialog(UINT id) const { return FindIn(dialogs, id); }
    // Null when the table has no such string.
    LPCTSTR FindString(UINT id) const
    {
        const CStringResource* s = FindIn(strings, id);
        return s ? s->text : nullptr;
    }
    // String id "prompt\ntooltip" split at its first line break. A string without one is all
    // prompt and has no tooltip; a missing string has neither.
    CCommandStrings FindCommandStrings(UINT id) const
    {
        const LPCTSTR text = FindString(id);
        const std::u16string_view all = text ? text : u"";
        const std::size_t lineBreak = all.find(u'\n');
        if (lineBreak == std::u16string_view::npos)
            return {all, {}};
        return {all.substr(0, lineBreak), all.substr(lineBreak + 1)};
    }
};
