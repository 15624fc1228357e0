#include "mottlix/resources/MottlixResources.h"
#include "platform/core/CString.h"
#include "quelmar/resources/QuelmarResources.h"
#include "shared/resources/Resource.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using Program = const CResourceSet& (*)();

// Both programs, by name, for the tables below.
struct NamedProgram
{
    const char* name;
    Program resources;
};
constexpr NamedProgram kPrograms[] = {{"quelmar", QuelmarResources}, {"mottlix", MottlixResources}};

// Any function other than QuelmarResources is named mottlix, which holds only while these two
// programs are the only ones passed.
const char* NameOf(Program program)
{
    return program == QuelmarResources ? "quelmar" : "mottlix";
}

std::string Utf8OrNone(LPCTSTR text)
{
    return text ? CString(text).ToUtf8() : "<none>";
}

// The menu bar as one line per item: "popup/item id", "popup/-" for a separator.
std::vector<std::string> MenuLines(const CMenuResource& menu)
{
    // Lines keep the menu's order, so comparing the vectors also checks order. An item line ends
    // with its command id, as in "&File/&Load... 32772", and a separator has no id.
    std::vector<std::string> lines;
    for (const CMenuItemResource& popup : menu.popups) {
        // EXPECT rather than ASSERT, so a top-level entry that is not a popup is reported and
        // still listed.
        EXPECT_TRUE(popup.IsPopup()) << Utf8OrNone(popup.text);
        for (const CMenuItemResource& item : popup.items)
            lines.push_back(Utf8OrNone(popup.text) + "/" +
                            (item.IsSeparator() ? "-" : Utf8OrNone(item.text) + " " + std::to_string(item.id)));
    }
    return lines;
}

// One expected dialog control. resource is 0 unless the control shows a resource; only the about
// box's icon sets it.
struct Control
{
    const char* windowClass;
    const char* text;
    int id;
    int x, y, cx, cy;
    DWORD style;
    UINT resource = 0;
};

void ExpectControls(const CDialogResource& dialog, const std::vector<Control>& expected)
{
    // Asserting the count first keeps the loop below from indexing past the items. In this helper
    // the ASSERT returns only from the helper, not from the calling test.
    ASSERT_EQ(dialog.items.size(), expected.size()) << Utf8OrNone(dialog.caption);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CDialogItemResource& got = dialog.items[i];
        const Control& want = expected[i];
        SCOPED_TRACE(std::string(want.text) + " (control " + std::to_string(i) + ")");
        EXPECT_EQ(Utf8OrNone(got.windowClass), want.windowClass);
        EXPECT_EQ(Utf8OrNone(got.text), want.text);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style);
        // No control in either program is expected to have an extended style.
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.resource, want.resource);
    }
}

constexpr DWORD kDialogStyle = 0x80C800C0;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

} // namespace

TEST(Resources, StringTablesWordForWord)
{
    struct Case
    {
        Program program;
        UINT id;
        const char* text;
    };
    const Case cases[] = {
        {QuelmarResources, IDR_MAINFRAME, "Quelmar"},
        {QuelmarResources, AFX_IDS_APP_TITLE, "Quelmar"},
        {QuelmarResources, AFX_IDS_IDLEMESSAGE, "Ready"},
        {QuelmarResources, ID_FILE_LOAD, "Load file\nLoad"},
        {QuelmarResources, ID_FILE_SAVE, "Save filtered file\nSave"},
        {QuelmarResources, ID_SET_BACKGROUND, "Set background color\nBackground"},
        {QuelmarResources, ID_SET_FILTER, "Filter quelmar filter\nFilter"},
        {QuelmarResources, ID_SET_CORRUPTION, "<none>"},
        {QuelmarResources, ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {QuelmarResources, ID_APP_EXIT, "Quit the application\nExit"},
        {QuelmarResources, ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {QuelmarResources, ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
        {MottlixResources, IDR_MAINFRAME, "Mottlix"},
        {MottlixResources, AFX_IDS_APP_TITLE, "Mottlix"},
        {MottlixResources, AFX_IDS_IDLEMESSAGE, "Ready"},
        {MottlixResources, ID_FILE_LOAD, "Load file\nLoad"},
        {MottlixResources, ID_FILE_SAVE, "Save corrupted file\nSave"},
        {MottlixResources, ID_SET_BACKGROUND, "Set background color\nBackground"},
        {MottlixResources, ID_SET_CORRUPTION, "Corrupt image\nCorrupt"},
        {MottlixResources, ID_SET_FILTER, "<none>"},
        {MottlixResources, ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {MottlixResources, ID_APP_EXIT, "Quit the application\nExit"},
        {MottlixResources, ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {MottlixResources, ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << NameOf(c.program) << " string " << c.id);
        EXPECT_EQ(Utf8OrNone(c.program().FindString(c.id)), c.text);
    }
    // Nothing beyond the entries above, and each id once.
    for (const NamedProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const auto& strings = program.resources().strings;
        // With the 11 expected strings all found above, a count of 11 leaves no room for extra
        // entries.
        EXPECT_EQ(strings.size(), 11u);
        for (std::size_t i = 0; i < strings.size(); ++i)
            for (std::size_t j = i + 1; j < strings.size(); ++j)
                EXPECT_NE(strings[i].id, strings[j].id) << "string " << strings[i].id << " twice";
    }
}

TEST(Resources, MenuTextsOrderAndCommands)
{
    // The bar both programs share. Only the Set popup's second item and the Help item differ
    // between them.
    const auto menu = [](const char* setItem, const char* aboutItem) {
        return std::vector<std::string>{
            "&File/&Load... 32772",
            "&File/&Save... 57603",
            "&File/-",
            "&File/E&xit 57665",
            "&View/&Toolbar 59392",
            "&View/&Status Bar 59393",
            "&Set/&Background... 32771",
            std::string("&Set/") + setItem,
            std::string("&Help/") + aboutItem,
        };
    };
    // An ASSERT ends the program's row, not the test.
    const auto check = [](const CResourceSet& set, const std::vector<std::string>& expected) {
        // The main bar must be the only menu in the set.
        EXPECT_EQ(set.menus.size(), 1u);
        const CMenuResource* bar = set.FindMenu(IDR_MAINFRAME);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(MenuLines(*bar), expected);
        // The view's right-button menu is the popup at index 2.
        ASSERT_EQ(bar->popups.size(), 4u);
        EXPECT_EQ(Utf8OrNone(bar->popups[2].text), "&Set");
    };
    // Program{...} turns each function into a pointer, so both pairs share one type and can sit in
    // one list.
    for (const auto& [program, expected] : {
             std::pair{Program{QuelmarResources}, menu("&Filter 32776", "&About Filter... 57664")},
             std::pair{Program{MottlixResources}, menu("&Corruption... 32774", "&About Mottlix... 57664")},
         }) {
        SCOPED_TRACE(NameOf(program));
        check(program(), expected);
    }
}

TEST(Resources, ToolBarButtonsAndTheirBitmap)
{
    // An ASSERT ends the program's row, not the test.
    const auto check = [](Program program, UINT imageCommand) {
        const CToolBarResource* bar = program().FindToolBar(IDR_MAINFRAME);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->buttonWidth, 16);
        EXPECT_EQ(bar->buttonHeight, 16);
        const std::vector<UINT> expected = {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, imageCommand};
        EXPECT_EQ(bar->items, expected);
        // One glyph per button, gaps not counted.
        const CBitmapResource* bitmap = program().FindBitmap(IDR_MAINFRAME);
        ASSERT_NE(bitmap, nullptr);
        // Five toolbar entries, one of them a separator, leave 4 glyphs: 4 x 16 = 64 pixels wide.
        EXPECT_EQ(bitmap->width, 4 * bar->buttonWidth);
        EXPECT_EQ(bitmap->height, bar->buttonHeight);
    };
    for (const auto& [program, imageCommand] : {std::pair{Program{QuelmarResources}, ID_SET_FILTER},
                                                std::pair{Program{MottlixResources}, ID_SET_CORRUPTION}}) {
        SCOPED_TRACE(NameOf(program));
        check(program, imageCommand);
    }
}

TEST(Resources, TenAcceleratorsThatHighlightNoMenu)
{
    // FVIRTKEY makes the key a virtual-key code. FNOINVERT keeps the accelerator from highlighting
    // a menu item, as the test name requires.
    constexpr BYTE v = FVIRTKEY | FNOINVERT;
    const std::vector<std::tuple<int, WORD, UINT>> expected = {
        {v | FCONTROL, 'C', ID_EDIT_COPY},
        {v | FCONTROL, 'V', ID_EDIT_PASTE},
        {v | FALT, VK_BACK, ID_EDIT_UNDO},
        {v | FSHIFT, VK_DELETE, ID_EDIT_CUT},
        {v, VK_F6, ID_NEXT_PANE},
        {v | FSHIFT, VK_F6, ID_PREV_PANE},
        {v | FCONTROL, VK_INSERT, ID_EDIT_COPY},
        {v | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
        {v | FCONTROL, 'X', ID_EDIT_CUT},
        {v | FCONTROL, 'Z', ID_EDIT_UNDO},
    };
    for (const NamedProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const CAcceleratorTableResource* table = program.resources().FindAccelerators(IDR_MAINFRAME);
        std::vector<std::tuple<int, WORD, UINT>> got;
        // A missing table leaves the list empty, so the comparison fails instead of dereferencing
        // null.
        if (table)
            for (const CAcceleratorResource& a : table->entries)
                got.emplace_back(a.flags, a.key, a.command);
        EXPECT_EQ(got, expected);
    }
}

TEST(Resources, AboutBoxTemplates)
{
    struct Case
    {
        Program program;
        const char* caption;
        const char* name;
        int nameWidth;
        const char* description;
        int descriptionWidth;
    };
    // The name and description label widths differ by program, while the rest of the box is
    // shared.
    const Case cases[] = {
        {QuelmarResources, "About Quelmar", "Quelmar Filter", 103, "Filters 24-bit BMP files by quelmar filter", 172},
        {MottlixResources, "About Mottlix", "Mottlix", 48, "Corrupts 24-bit BMP files by destructive noise", 152},
    };
    // An ASSERT ends the program's row, not the test.
    const auto check = [](const Case& c) {
        const CDialogResource* about = c.program().FindDialog(IDD_ABOUTBOX);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(Utf8OrNone(about->caption), c.caption);
        EXPECT_EQ(about->cx, 249);
        EXPECT_EQ(about->cy, 70);
        EXPECT_EQ(about->style, kDialogStyle);
        EXPECT_EQ(Utf8OrNone(about->fontName), "MS Sans Serif");
        EXPECT_EQ(about->pointSize, 8);
        // The icon control carries IDR_MAINFRAME as its resource, and the labels follow it in this
        // fixed order.
        ExpectControls(*about, {
            {"STATIC", "", IDC_STATIC, 7, 7, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, IDR_MAINFRAME},
            {"STATIC", c.name, IDC_STATIC, 39, 7, c.nameWidth, 8, kLabel | SS_NOPREFIX},
            {"STATIC", c.description, IDC_STATIC, 39, 19, c.descriptionWidth, 8, kLabel},
            {"STATIC", "For demonstration purposes only", IDC_STATIC, 39, 43, 102, 8, kLabel},
            {"BUTTON", "OK", IDOK, 192, 49, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        });
        // The icon the box shows is the program's own.
        ASSERT_FALSE(about->items.empty());
        EXPECT_NE(c.program().FindIcon(about->items[0].resource), nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NameOf(c.program));
        check(c);
    }
}

TEST(Resources, CorruptionDialogTemplateInTabOrder)
{
    // Only mottlix has the corruption dialog.
    EXPECT_EQ(QuelmarResources().FindDialog(IDD_CORRUPTION), nullptr);
    const CDialogResource* dialog = MottlixResources().FindDialog(IDD_CORRUPTION);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Utf8OrNone(dialog->caption), "Noise Corruption");
    // Comparing the four numbers as one vector prints all of them when any one differs.
    EXPECT_EQ(std::vector<int>({dialog->x, dialog->y, dialog->cx, dialog->cy}), std::vector<int>({0, 0, 214, 77}));
    EXPECT_EQ(dialog->style, kDialogStyle);
    EXPECT_EQ(Utf8OrNone(dialog->fontName), "MS Sans Serif");
    EXPECT_EQ(dialog->pointSize, 8);
    constexpr DWORD tab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // Items are compared by index, so this list fixes the tab order as well as the controls.
    ExpectControls(*dialog, {
        {"BUTTON", "OK", IDOK, 52, 56, 50, 14, tab | BS_DEFPUSHBUTTON},
        {"BUTTON", "Cancel", IDCANCEL, 111, 56, 50, 14, tab | BS_PUSHBUTTON},
        {"msctls_trackbar32", "Slider1", IDC_LEVEL_SLIDER, 10, 18, 146, 18, tab | TBS_AUTOTICKS},
        {"EDIT", "", IDC_LEVEL_EDIT, 160, 16, 40, 14, tab | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
        {"STATIC", "100", IDC_STATIC, 142, 36, 13, 8, kLabel},
        {"STATIC", "0", IDC_STATIC, 15, 36, 8, 8, kLabel},
        {"STATIC", "50", IDC_STATIC, 79, 36, 9, 8, kLabel},
        {"BUTTON", "Destructive Noise Level", IDC_STATIC, 7, 7, 200, 41, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
    });
}

TEST(Resources, PicturesAreWellFormedSixteenColourImages)
{
    // An ASSERT ends the program's or the picture's row, not the test.
    const auto checkPicture = [](const CBitmapResource& picture) {
        // Each picture must use the standard palette and hold height rows, each exactly width
        // characters long. Every character must be an uppercase hex digit, one per pixel, which
        // gives sixteen colours.
        EXPECT_EQ(picture.palette, kStandardPalette);
        ASSERT_EQ(picture.rows.size(), static_cast<std::size_t>(picture.height));
        for (std::string_view row : picture.rows) {
            EXPECT_EQ(row.size(), static_cast<std::size_t>(picture.width)) << row;
            EXPECT_EQ(row.find_first_not_of("0123456789ABCDEF"), std::string_view::npos) << row;
        }
    };
    const auto check = [&](const CResourceSet& set) {
        const CIconResource* icon = set.FindIcon(IDR_MAINFRAME);
        ASSERT_NE(icon, nullptr);
        ASSERT_EQ(icon->images.size(), 2u);
        EXPECT_EQ(std::pair(icon->images[0].width, icon->images[0].height), std::pair(32, 32));
        EXPECT_EQ(std::pair(icon->images[1].width, icon->images[1].height), std::pair(16, 16));
        // Both icon images plus every bitmap in the set get the same checks.
        std::vector<const CBitmapResource*> pictures = {&icon->images[0], &icon->images[1]};
        for (const CBitmapResource& bitmap : set.bitmaps)
            pictures.push_back(&bitmap);
        for (const CBitmapResource* picture : pictures) {
            SCOPED_TRACE(std::to_string(picture->width) + " x " + std::to_string(picture->height));
            checkPicture(*picture);
        }
    };
    for (const NamedProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        check(program.resources());
    }
}

TEST(Resources, ToolBarGlyphsStandOnLightGrey)
{
    // The toolbar shows light grey as the button face; every glyph's top row is background.
    for (const NamedProgram& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const CBitmapResource* bitmap = program.resources().FindBitmap(IDR_MAINFRAME);
        // A missing bitmap or one with no rows gives an empty top row. The loop then never runs,
        // so bitmap is not dereferenced, and the EXPECT_FALSE reports the failure.
        const std::string_view top = bitmap && !bitmap->rows.empty() ? bitmap->rows.front() : std::string_view();
        EXPECT_FALSE(top.empty());
        for (int x = 0; x < static_cast<int>(top.size()); ++x) {
            // IndexAt gives -1 outside the rows. That maps to colour 0 here, which is not light
            // grey, so it fails.
            const int index = bitmap->IndexAt(x, 0);
            EXPECT_EQ(index >= 0 ? bitmap->palette[static_cast<std::size_t>(index)] : COLORREF{0}, kLightGrey)
                << "glyph " << x / 16 + 1 << ", column " << x % 16;
        }
    }
}

TEST(Resources, APictureDigitNamesItsPaletteEntryAndABadOneReadsAsTheFirst)
{
    // The rows are shorter than the 3 x 3 size: "9G" covers only two pixels, "7" only one, and
    // there is no fourth row.
    const CBitmapResource bitmap{1, 3, 3, kStandardPalette, {"0aF", "9G", "7"}};
    struct Case
    {
        int x, y;
        int index;  // -1: the rows do not reach the pixel
    };
    // Lowercase "a" reads as 10, although the picture check above accepts only uppercase in real
    // pictures. "G" is not a hex digit and reads as 0.
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 10}, {2, 0, 15}, {0, 1, 9},
        {1, 1, 0},                                   // not a hex digit
        {2, 1, -1}, {1, 2, -1}, {0, 3, -1}, {-1, 0, -1}, {0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(bitmap.IndexAt(c.x, c.y), c.index);
    }
}

TEST(Resources, ACommandStringSplitsIntoPromptAndTooltipAtItsFirstLineBreak)
{
    CResourceSet set;
    // Hand-built strings keyed by id, each containing none, one or two line breaks.
    set.strings = {{1, u"Load file\nLoad"}, {2, u"Quelmar"}, {3, u"a\nb\nc"}, {4, u"\nTip"}};
    struct Case
    {
        UINT id;
        std::u16string_view prompt;
        std::u16string_view tooltip;
    };
    // The split is at the first line break only, so "a\nb\nc" gives "a" and "b\nc". A leading
    // break gives an empty prompt, and a missing id gives two empty texts.
    const Case cases[] = {
        {1, u"Load file", u"Load"},
        {2, u"Quelmar", u""},
        {3, u"a", u"b\nc"},
        {4, u"", u"Tip"},
        {5, u"", u""},  // no such string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CCommandStrings got = set.FindCommandStrings(c.id);
        // The views are compared with == inside EXPECT_TRUE, and the UTF-8 text is printed on
        // failure to show what came back.
        EXPECT_TRUE(got.prompt == c.prompt) << Utf8OrNone(CString(got.prompt));
        EXPECT_TRUE(got.tooltip == c.tooltip) << Utf8OrNone(CString(got.tooltip));
    }
}
