#include "shared/resources/ShellResources.h"

#include "shared/resources/Resource.h"

namespace {

constexpr BYTE kVirtKey = FVIRTKEY | FNOINVERT;

}  // namespace

CResourceSet ShellResources(const CProgramResources& program)
{
    return CResourceSet{
        .menus = {
            {IDR_MAINFRAME, {
                {0, u"&File", {{ID_FILE_LOAD, u"&Load..."}, {ID_FILE_SAVE, u"&Save..."}, {}, {ID_APP_EXIT, u"E&xit"}}},
                {0, u"&View", {{ID_VIEW_TOOLBAR, u"&Toolbar"}, {ID_VIEW_STATUS_BAR, u"&Status Bar"}}},
                {0, u"&Set", {{ID_SET_BACKGROUND, u"&Background..."}, {program.imageCommand, program.imageItem}}},
                {0, u"&Help", {{ID_APP_ABOUT, program.aboutItem}}},
            }},
        },
        .toolBars = {
            {IDR_MAINFRAME, 16, 16, {ID_FILE_LOAD, ID_FILE_SAVE, ID_SEPARATOR, ID_SET_BACKGROUND, program.imageCommand}},
        },
        .bitmaps = {
            {IDR_MAINFRAME, 64, 16, kStandardPalette, program.toolBarRows},
        },
        .icons = {
            {IDR_MAINFRAME, {
                {IDR_MAINFRAME, 32, 32, kStandardPalette, program.iconRows32},
                {IDR_MAINFRAME, 16, 16, kStandardPalette, program.iconRows16},
            }},
        },
        // Only the platform's standard edit and pane commands, which nothing handles.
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
            {IDR_MAINFRAME, program.appName},
            {AFX_IDS_APP_TITLE, program.appName},
            {AFX_IDS_IDLEMESSAGE, u"Ready"},
            {ID_FILE_LOAD, u"Load file\nLoad"},
            {ID_FILE_SAVE, program.savePrompt},
            {ID_SET_BACKGROUND, u"Set background color\nBackground"},
            {program.imageCommand, program.imagePrompt},
            {ID_APP_ABOUT, u"Display program information, version number and copyright\nAbout"},
            {ID_APP_EXIT, u"Quit the application\nExit"},
            {ID_VIEW_TOOLBAR, u"Show or hide the toolbar\nToggle ToolBar"},
            {ID_VIEW_STATUS_BAR, u"Show or hide the status bar\nToggle StatusBar"},
        },
        .dialogs = {
            {IDD_ABOUTBOX, program.aboutCaption, 0, 0, 249, 70, kDialogStyle, u"MS Sans Serif", 8, {
                {u"STATIC", u"", IDC_STATIC, 7, 7, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, IDR_MAINFRAME},
                {u"STATIC", program.aboutName, IDC_STATIC, 39, 7, program.aboutNameWidth, 8, kLabelStyle | SS_NOPREFIX},
                {u"STATIC", program.aboutDescription, IDC_STATIC, 39, 19, program.aboutDescriptionWidth, 8, kLabelStyle},
                {u"STATIC", u"For demonstration purposes only", IDC_STATIC, 39, 43, 102, 8, kLabelStyle},
                {u"BUTTON", u"OK", IDOK, 192, 49, 50, 14,
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
            }},
        },
    };
}
