// The layer's own rules, with the filter program's resources loaded: command gating from
// every source, routing through chained maps, the file dialog's title, Qt's filter form and
// the dialog-unit conversion.

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CQtModalPresenter.h"
#include "shared/shell/Resource.h"
#include "tests/ui/ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// A frame that handles Copy (an accelerator-only command) and lets the test decide its state.
class CGateFrame : public CFrameWnd
{
public:
    int copies = 0;
    bool copyEnabled = true;

protected:
    afx_msg void OnEditCopy() { ++copies; }
    afx_msg void OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(copyEnabled); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGateFrame, CFrameWnd)
    ON_COMMAND(ID_EDIT_COPY, &CGateFrame::OnEditCopy)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CGateFrame::OnUpdateEditCopy)
END_MESSAGE_MAP()

TEST(CommandGate, ADisabledCommandNeverRunsFromAcceleratorOrMessage)
{
    auto* frame = new CGateFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->GetWidget()));

    QTest::keyClick(frame->GetWidget(), Qt::Key_C, Qt::ControlModifier);
    frame->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(frame->copies, 2);

    frame->copyEnabled = false;
    QTest::keyClick(frame->GetWidget(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(frame->GetWidget(), Qt::Key_Insert, Qt::ControlModifier);
    frame->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(frame->copies, 2);

    // The frame base's entries stay reachable through the chained map.
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(frame->OnCmdMsg(ID_VIEW_TOOLBAR, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, frame);
    EXPECT_FALSE(frame->OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, &info));

    // A menu item whose command nobody handles shows disabled; the frame's menu owner
    // answers for handled ones.
    QMenu* file = static_cast<QMenuBar*>(frame->GetMenu()->GetWidget())->actions()[0]->menu();
    file->popup(QPoint(0, 0));
    EXPECT_FALSE(file->actions()[0]->isEnabled());  // Load: handled by the programs' frames only
    EXPECT_TRUE(file->actions()[3]->isEnabled());   // Exit: the application's
    file->hide();

    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(FileDialog, TitleDropsTheFolderAndOnlyTheLastExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/lena.bmp", "lena"},    {"/tmp/my.photo.bmp", "my.photo"}, {"/a.b/noext", "noext"},
        {"/x/name.", "name"},            {"/x/.hidden", ""},                {"plain.bmp", "plain"},
    };
    for (const auto& [path, title] : cases) {
        ScriptedPresenter presenter;
        presenter.script.push_back({IDOK, path, 0});
        CFileDialog dialog(FALSE, u"bmp", u"lena_restored", OFN_OVERWRITEPROMPT, u"Bitmap Images (*.bmp)|*.bmp||");
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathName().ToUtf8(), path);
        EXPECT_EQ(dialog.GetFileTitle().ToUtf8(), title) << path;
        ASSERT_EQ(presenter.asked.size(), 1u);
        EXPECT_FALSE(presenter.asked[0].file.bOpenFileDialog);
        EXPECT_EQ(presenter.asked[0].file.strDefExt.ToUtf8(), "bmp");
        EXPECT_EQ(presenter.asked[0].text, "lena_restored");
        EXPECT_EQ(presenter.asked[0].flags, OFN_OVERWRITEPROMPT);
    }
    ScriptedPresenter cancelling;
    CFileDialog dialog(TRUE, nullptr, nullptr, 0, u"Bitmap Images (*.bmp)|*.bmp||");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetPathName().IsEmpty());
}

TEST(FileDialog, FiltersTakeQtsForm)
{
    EXPECT_EQ(CQtModalPresenter::NameFilters(u"Bitmap Images (*.bmp)|*.bmp||"), QStringList{"Bitmap Images (*.bmp)"});
    EXPECT_EQ(CQtModalPresenter::NameFilters(u"Text|*.txt;*.log|All Files (*.*)|*.*||"),
              (QStringList{"Text (*.txt *.log)", "All Files (*.*)"}));
    EXPECT_TRUE(CQtModalPresenter::NameFilters(u"").isEmpty());
}

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundingHalfAway)
{
    // Base units 7 x 13: x * 7 / 4, y * 13 / 8.
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(0, 0, 249, 70), 7, 13), CRect(0, 0, 436, 114));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(7, 7, 27, 27), 7, 13), CRect(12, 11, 47, 44));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(2, 4, 6, 12), 6, 16), CRect(3, 8, 9, 24));
    EXPECT_EQ(CDialog::DialogUnitsToPixels(CRect(-2, -4, 0, 0), 6, 16), CRect(-3, -8, 0, 0));
}

}  // namespace
