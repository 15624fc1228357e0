/*
 * Describes every resource of the program as one CResourceSet value, built on the first call to
 * MottlixResources and kept for the program's life. Images are given as text rows, one character
 * per pixel indexing kStandardPalette: the toolbar strip is 64 x 16, with four 16-character glyphs
 * joined in each row, and the icon group holds a 32 x 32 and a 16 x 16 image. Menu, toolbar,
 * accelerator and string entries share the command ids, so a menu item, its button, its keys and
 * its prompt all refer to one command.
 */
#include "mottlix/resources/MottlixResources.h"

#include "shared/shell/Resource.h"

namespace
{

// Toolbar glyphs, 16 x 16 each, in button order: Load (an open folder with an arrow into it),
// Save (a floppy disk), Background (a black "B" on a yellow and olive checkerboard) and
// Corruption (a maroon "N" in grey and white noise with stray maroon pixels). Light grey is
// the button face.
const std::vector<std::string_view> kToolBarRows = {
    "7777777777777777" "7777777777777777" "7777777777777777" "7777777777777777",
    "7777777700077777" "7000000000000007" "7B3B3B3B3B3B3B37" "7F888FF81FF8F887",
    "7777777077700777" "7030FFFFFFFF0307" "730000000003B3B7" "78111188FF111187",
    "7777777077777077" "7030FFFFFFFF0307" "7B30003B30003B37" "7F1111F88F811887",
    "7777700000777077" "7030F888888F0307" "73B000B3B30003B7" "7881111FF8811887",
    "7777770007777077" "7030FFFFFFFF0307" "7B30003B3B000B37" "7F8111111F111F87",
    "7000077077777777" "7030F888888F0307" "73B000B3B000B3B7" "7F811F111F811FF7",
    "0BBBB07777777777" "7030FFFFFFFF0307" "7B300000000B3B37" "788118F111811FF7",
    "0BBBBB0000000777" "7033000000003307" "73B000B3B00003B7" "7FF111FF11111F87",
    "0BBBBBBBBBBB0777" "7033333333333307" "7B30003B3B000037" "7FF11FF8F1111F87",
    "0BBB000000000000" "7033000000003307" "73B000B3B3B000B7" "7F811888881111F7",
    "0BB0333333333307" "703300000FF03307" "7B30003B3B300037" "71F11FF1FF811F87",
    "0B03333333333077" "703300000FF03307" "73B000B3B30000B7" "7F8118F8F8F118F7",
    "0B03333333330777" "703300000FF03307" "7B00000000003B37" "7F1111F8F8FF18F7",
    "0033333333307777" "7700000000000007" "73B3B3B3B3B3B3B7" "7FF81FF8F81F8817",
    "0000000000077777" "7777777777777777" "7777777777777777" "7777777777777777",
};

// The icon: a maroon "M" drowned in maroon, grey and white noise, barely legible.
const std::vector<std::string_view> kIconRows32 = {
    "8F8F8FF88F8188FFFF881FFFFFF88F88",
    "F8F1F8F88FF8818F8F8FF8F8FF8F181F",
    "FF88FF11FFF188F881F8818F888F8FFF",
    "FF181111181F8F188F8818F1181F8818",
    "181FF111F1111118FF1FFF81118F118F",
    "1FF8F1F181F1FF88888F118811118818",
    "888FF111118F181FF818FFF11111FFF8",
    "F888F1181111F888F11881FF11F18FF1",
    "F1F1F1111118F8F1881F1811111F88FF",
    "88FFF11F1F1188F88888F8111111FFF1",
    "818F8FF1181F88FF818F811111818FFF",
    "FFFFF118111111188118F111FF8181F8",
    "FFFF1118111811F1FFF811111FF1F1FF",
    "FFF8F1881811118F818F818118F1FF88",
    "188F1118F11111F8888F118118188FF8",
    "FF88881F111111F1F8111FF11111F1FF",
    "81888F1F88F1111FFF8118F111188FF8",
    "88FFF118F811181F1FF1FFF11811F818",
    "8888811F8188111F181111811F811118",
    "8881FF1FFFF1F118881111F1111F8FFF",
    "FF88F11FF8F8F111118818F111118888",
    "11F8F1188F8F1818111FFFF18F818F88",
    "8188111FF8F81111118F8881F11188F8",
    "FF8F1F1F8FFF8F11118FF8F1F811F88F",
    "FFFFF11FFFFF11F1118181F111F1F1F8",
    "888F881F881F8F1111FFF1118111FF88",
    "F1111881811FF8F811F1111111111118",
    "888FFFF8F818888F1FF118F8111FF881",
    "8188F8F8FFF8FFF8FFF888F111FF8FF8",
    "188FFFF888881F8F8FF88FF88F8F8F8F",
    "18F8F888F1F8881F8881F888F8F88FF8",
    "FFFF8F881FF88881FFF8188F1F18FF88",
};

// The small image of the icon group below: 16 rows of 16 characters, matching the 16 x 16 size it
// is declared with, just as the large image's 32 rows of 32 match its 32 x 32.
const std::vector<std::string_view> kIconRows16 = {
    "1FFFF8F8888F1F88",
    "F81111FFF8888818",
    "F11F18F88FF11111",
    "F811F11FF881F11F",
    "881F1188FFF811FF",
    "1FF111F8881181FF",
    "F11F111FF8111118",
    "8F111118811181FF",
    "8F118111F1111FF1",
    "88818111FFF81188",
    "F8111818111111FF",
    "F8118F11188111FF",
    "8881F111F8F11F1F",
    "F11111F11F111F11",
    "88FFFF888F8811F8",
    "8FFF888F8FF8F8FF",
};

// Every accelerator below names its key by virtual-key code (FVIRTKEY), so 'C' means the C key and
// not a typed character. FNOINVERT keeps the top-level menu from being highlighted when the key
// fires.
constexpr BYTE kVirtKey = FVIRTKEY | FNOINVERT;
// Shared by both dialog templates: a captioned modal popup with a system menu. DS_SETFONT makes
// the font name and point size in each template (MS Sans Serif, 8) take effect.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Style of the static text labels; WS_GROUP starts a new control group at each label.
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;

// C++ requires the designated fields to appear in the order CResourceSet declares its members, so
// a reordered or misspelt entry fails to compile rather than filling the wrong field. Menus,
// toolbar, bitmap, icon group and the first string all use IDR_MAINFRAME, so the frame finds them
// under one id.
CResourceSet MakeMottlixResources()
{
    // The toolbar lists five ids, one of them ID_SEPARATOR, so it has four buttons, matching the
    // four 16-pixel glyphs of the 64-pixel strip in order: Load, Save, Background, Corruption.
    // Each command string holds the status-bar prompt, then the tooltip text after the newline.
    // Copy, Paste, Cut and Undo have two keys each: Ctrl+C or Ctrl+Insert, Ctrl+V or Shift+Insert,
    // Ctrl+X or Shift+Delete, and Ctrl+Z or Alt+Backspace. Dialog positions are in dialog units;
    // in the corruption dialog the labels 0, 50 and 100 sit at x 15, 79 and 142 under a slider
    // spanning x 10 to 156.
    return CResourceSet{
        .menus = {
            {IDR_MAINFRAME, {
                {0, u"&File", {{ID_FILE_LOAD, u"&Load..."}, {ID_FILE_SAVE, u"&Save..."}, {}, {ID_APP_EXIT, u"E&xit"}}},
                {0, u"&View", {{ID_VIEW_TOOLBAR, u"&Toolbar"}, {ID_VIEW_STATUS_BAR, u"&Status Bar"}}},
                {0, u"&Set", {{ID_SET_BACKGROUND, u"&Background..."}, {ID_SET_CORRUPTION, u"&Corruption..."}}},
                {0, u"&Help", {{ID_APP_ABOUT, u"&About Mottlix..."}}},
            }},
        },
        .toolBars = {
            {IDR_MAINFRAME, 16, 16, {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, ID_SET_CORRUPTION}},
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
            {IDR_MAINFRAME, u"Mottlix"},
            {AFX_IDS_APP_TITLE, u"Mottlix"},
            {AFX_IDS_IDLEMESSAGE, u"Ready"},
            {ID_FILE_LOAD, u"Load file\nLoad"},
            {ID_FILE_SAVE, u"Save corrupted file\nSave"},
            {ID_SET_BACKGROUND, u"Set background color\nBackground"},
            {ID_SET_CORRUPTION, u"Corrupt image\nCorrupt"},
            {ID_APP_ABOUT, u"Display program information, version number and copyright\nAbout"},
            {ID_APP_EXIT, u"Quit the application\nExit"},
            {ID_VIEW_TOOLBAR, u"Show or hide the toolbar\nToggle ToolBar"},
            {ID_VIEW_STATUS_BAR, u"Show or hide the status bar\nToggle StatusBar"},
        },
        .dialogs = {
            {IDD_ABOUTBOX, u"About Mottlix", 0, 0, 249, 70, kDialogStyle, u"MS Sans Serif", 8, {
                {u"STATIC", u"", IDC_STATIC, 7, 7, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, IDR_MAINFRAME},
                {u"STATIC", u"Mottlix", IDC_STATIC, 39, 7, 48, 8, kLabelStyle | SS_NOPREFIX},
                {u"STATIC", u"Corrupts 24-bit BMP files by destructive noise", IDC_STATIC, 39, 19, 152, 8, kLabelStyle},
                {u"STATIC", u"For demonstration purposes only", IDC_STATIC, 39, 43, 102, 8, kLabelStyle},
                {u"BUTTON", u"OK", IDOK, 192, 49, 50, 14,
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
            }},
            {IDD_CORRUPTION, u"Noise Corruption", 0, 0, 214, 77, kDialogStyle, u"MS Sans Serif", 8, {
                {u"BUTTON", u"OK", IDOK, 52, 56, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                {u"BUTTON", u"Cancel", IDCANCEL, 111, 56, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                {u"msctls_trackbar32", u"Slider1", IDC_LEVEL_SLIDER, 10, 18, 146, 18,
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS | TBS_HORZ | TBS_BOTTOM},
                {u"EDIT", u"", IDC_LEVEL_EDIT, 160, 16, 40, 14,
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL},
                {u"STATIC", u"100", IDC_STATIC, 142, 36, 13, 8, kLabelStyle},
                {u"STATIC", u"0", IDC_STATIC, 15, 36, 8, 8, kLabelStyle},
                {u"STATIC", u"50", IDC_STATIC, 79, 36, 9, 8, kLabelStyle},
                {u"BUTTON", u"Destructive Noise Level", IDC_STATIC, 7, 7, 200, 41, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
            }},
        },
    };
}

} // namespace

// Builds the set on the first call and returns that same object on every later call. C++
// initializes a function-local static exactly once, even under concurrent first calls, so callers
// may keep the reference until the program exits.
const CResourceSet& MottlixResources()
{
    static const CResourceSet resources = MakeMottlixResources();
    return resources;
}
