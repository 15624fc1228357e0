#include "quelmar/resources/QuelmarResources.h"

#include "shared/shell/Resource.h"

namespace
{

// Toolbar glyphs, 16 x 16 each, in button order: Load (an open folder with an arrow into it),
// Save (a floppy disk), Background (a black "B" on a yellow and olive checkerboard) and Filter
// (a maroon "F" on a grey and white checkerboard). Light grey is the button face.
const std::vector<std::string_view> kToolBarRows = {
    "7777777777777777" "7777777777777777" "7777777777777777" "7777777777777777",
    "7777777700077777" "7000000000000007" "7B3B3B3B3B3B3B37" "78F8F8F8F8F8F8F7",
    "7777777077700777" "7030FFFFFFFF0307" "730000000003B3B7" "7F11111111111F87",
    "7777777077777077" "7030FFFFFFFF0307" "7B30003B30003B37" "78F111F8F8F118F7",
    "7777700000777077" "7030F888888F0307" "73B000B3B30003B7" "7F81118F8F8F1F87",
    "7777770007777077" "7030FFFFFFFF0307" "7B30003B3B000B37" "78F111F8F1F8F8F7",
    "7000077077777777" "7030F888888F0307" "73B000B3B000B3B7" "7F81118F118F8F87",
    "0BBBB07777777777" "7030FFFFFFFF0307" "7B300000000B3B37" "78F1111111F8F8F7",
    "0BBBBB0000000777" "7033000000003307" "73B000B3B00003B7" "7F81118F118F8F87",
    "0BBBBBBBBBBB0777" "7033333333333307" "7B30003B3B000037" "78F111F8F1F8F8F7",
    "0BBB000000000000" "7033000000003307" "73B000B3B3B000B7" "7F81118F8F8F8F87",
    "0BB0333333333307" "703300000FF03307" "7B30003B3B300037" "78F111F8F8F8F8F7",
    "0B03333333333077" "703300000FF03307" "73B000B3B30000B7" "7F81118F8F8F8F87",
    "0B03333333330777" "703300000FF03307" "7B00000000003B37" "7811111118F8F8F7",
    "0033333333307777" "7700000000000007" "73B3B3B3B3B3B3B7" "7F8F8F8F8F8F8F87",
    "0000000000077777" "7777777777777777" "7777777777777777" "7777777777777777",
};

// The icon: a large maroon serif "Q" on a grey and white checkerboard.
const std::vector<std::string_view> kIconRows32 = {
    "8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F",
    "F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8",
    "8F8F8F8F8F8F8111111F8F8F8F8F8F8F",
    "F8F8F8F8F8111111111111F8F8F8F8F8",
    "8F8F8F8F811111111111111F8F8F8F8F",
    "F8F8F8F8111118F8F8F11111F8F8F8F8",
    "8F8F8F8111118F8F8F8F11111F8F8F8F",
    "F8F8F8111118F8F8F8F8F11111F8F8F8",
    "8F8F8111118F8F8F8F8F8F11111F8F8F",
    "F8F8F11111F8F8F8F8F8F8111118F8F8",
    "8F8F81111F8F8F8F8F8F8F81111F8F8F",
    "F8F8111118F8F8F8F8F8F8F11111F8F8",
    "8F8F11111F8F8F8F8F8F8F8111118F8F",
    "F8F8111118F8F8F8F8F8F8F11111F8F8",
    "8F8F11111F8F8F8F8F8F8F8111118F8F",
    "F8F8111118F8F8F8F8F8F8F11111F8F8",
    "8F8F11111F8F8F8F8F8F8F8111118F8F",
    "F8F8111118F8F8F8F8F8F8F11111F8F8",
    "8F8F81111F8F8F8F8F8F8F81111F8F8F",
    "F8F8F11111F8F8F8F8F8F8111118F8F8",
    "8F8F8111118F8F8F8F8F8F11111F8F8F",
    "F8F8F8111118F8F8F8F8F11111F8F8F8",
    "8F8F8F8111118F8F8F8F11111F8F8F8F",
    "F8F8F8F8111118F8F8F11111F8F8F8F8",
    "8F8F8F8F811111111111111F8F8F8F8F",
    "F8F8F8F8F8111111111111F8F8F8F8F8",
    "8F8F8F8F8F8F811111118F8F8F8F8F8F",
    "F8F8F8F8F8F8F8F8111118F8F8F8F8F8",
    "8F8F8F8F8F8F8F8F811111111111118F",
    "F8F8F8F8F8F8F8F8F8111111111111F8",
    "8F8F8F8F8F8F8F8F8F8F1F8F8F8F8F8F",
    "F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8",
};

const std::vector<std::string_view> kIconRows16 = {
    "8F8F8F8F8F8F8F8F",
    "F8F8F81111F8F8F8",
    "8F8F111F81118F8F",
    "F8F111F8F81118F8",
    "8F111F8F8F81118F",
    "F81118F8F8F111F8",
    "8F111F8F8F81118F",
    "F81118F8F8F111F8",
    "8F111F8F8F81118F",
    "F81118F8F8F111F8",
    "8F81118F8F111F8F",
    "F8F81118F111F8F8",
    "8F8F8F11118F8F8F",
    "F8F8F8F111F8F8F8",
    "8F8F8F8F1111118F",
    "F8F8F8F8F8F8F8F8",
};

constexpr BYTE kVirtKey = FVIRTKEY | FNOINVERT;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;

CResourceSet MakeQuelmarResources()
{
    return CResourceSet{
        .menus = {
            {IDR_MAINFRAME, {
                {0, u"&File", {{ID_FILE_LOAD, u"&Load..."}, {ID_FILE_SAVE, u"&Save..."}, {}, {ID_APP_EXIT, u"E&xit"}}},
                {0, u"&View", {{ID_VIEW_TOOLBAR, u"&Toolbar"}, {ID_VIEW_STATUS_BAR, u"&Status Bar"}}},
                {0, u"&Set", {{ID_SET_BACKGROUND, u"&Background..."}, {ID_SET_FILTER, u"&Filter"}}},
                {0, u"&Help", {{ID_APP_ABOUT, u"&About Filter..."}}},
            }},
        },
        .toolBars = {
            {IDR_MAINFRAME, 16, 16, {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, ID_SET_FILTER}},
        },
        .bitmaps = {
            {IDR_MAINFRAME, 64, 16, kStandardPalette, kToolBarRows},
        },
        .icons = {
            {IDR_MAINFRAME, {
                {IDR_MAINFRAME, 32, 32, kStandardPalette, kIconRows32},
                {IDR_MAINFRAME, 16, 16, kStandardPalette, kIconRows16},
            }},
        },
        .accelerators = {
            {IDR_MAINFRAME, {
                {kVirtKey | FCONTROL, 'C', ID_EDIT_COPY},
                {kVirtKey | FCONTROL, 'V', ID_EDIT_PASTE},
                {kVirtKey | FALT, VK_BACK, ID_EDIT_UNDO},
                {kVirtKey | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                {kVirtKey, VK_F6, ID_NEXT_PANE},
                {kVirtKey | FSHIFT, VK_F6, ID_PREV_PANE},
                {kVirtKey | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                {kVirtKey | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                {kVirtKey | FCONTROL, 'X', ID_EDIT_CUT},
                {kVirtKey | FCONTROL, 'Z', ID_EDIT_UNDO},
            }},
        },
        .strings = {
            {IDR_MAINFRAME, u"Quelmar"},
            {AFX_IDS_APP_TITLE, u"Quelmar"},
            {AFX_IDS_IDLEMESSAGE, u"Ready"},
            {ID_FILE_LOAD, u"Load file\nLoad"},
            {ID_FILE_SAVE, u"Save filtered file\nSave"},
            {ID_SET_BACKGROUND, u"Set background color\nBackground"},
            {ID_SET_FILTER, u"Filter quelmar filter\nFilter"},
            {ID_APP_ABOUT, u"Display program information, version number and copyright\nAbout"},
            {ID_APP_EXIT, u"Quit the application\nExit"},
            {ID_VIEW_TOOLBAR, u"Show or hide the toolbar\nToggle ToolBar"},
            {ID_VIEW_STATUS_BAR, u"Show or hide the status bar\nToggle StatusBar"},
        },
        .dialogs = {
            {IDD_ABOUTBOX, u"About Quelmar", 0, 0, 249, 70, kDialogStyle, u"MS Sans Serif", 8, {
                {u"STATIC", u"", IDC_STATIC, 7, 7, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, IDR_MAINFRAME},
                {u"STATIC", u"Quelmar Filter", IDC_STATIC, 39, 7, 103, 8, kLabelStyle | SS_NOPREFIX},
                {u"STATIC", u"Filters 24-bit BMP files by quelmar filter", IDC_STATIC, 39, 19, 172, 8, kLabelStyle},
                {u"STATIC", u"For demonstration purposes only", IDC_STATIC, 39, 43, 102, 8, kLabelStyle},
                {u"BUTTON", u"OK", IDOK, 192, 49, 50, 14,
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
            }},
        },
    };
}

} // namespace

const CResourceSet& QuelmarResources()
{
    static const CResourceSet resources = MakeQuelmarResources();
    return resources;
}
