/*
 * Answers the three modal questions with Qt's non-native dialogs, each parented to the main
 * window's widget and titled with the application name when those exist. Each dialog runs modally
 * through exec(), and a scoped arrow cursor stands in for any wait cursor while it is open.
 * NameFilters turns the pipe-separated filter string into Qt's filter list before the file dialog
 * is built.
 */
#include "platform/ui/CQtModalPresenter.h"

#include "platform/ui/AfxQt.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"

#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

// Null before a main window exists, and the dialog is then top-level.
QWidget* Owner()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetWidget() : nullptr;
}

// Empty when no application object is registered.
QString Caption()
{
    CWinApp* app = AfxGetApp();
    return app ? AfxToQString(app->m_pszAppName) : QString();
}

// A question asked while a long command shows the wait cursor shows the normal one, as the
// platform's dialogs do.
class CArrowWhileAsking
{
public:
    // Pushes an arrow only over an override cursor already active, so without a wait cursor
    // nothing changes and nothing is restored.
    CArrowWhileAsking() : m_bPushed(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_bPushed)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~CArrowWhileAsking()
    {
        if (m_bPushed)
            QGuiApplication::restoreOverrideCursor();
    }
    CArrowWhileAsking(const CArrowWhileAsking&) = delete;
    CArrowWhileAsking& operator=(const CArrowWhileAsking&) = delete;

private:
    bool m_bPushed;
};

}  // namespace

int CQtModalPresenter::ShowMessage(const CString& text, UINT type)
{
    QMessageBox box(Owner());
    box.setWindowTitle(Caption());
    box.setText(AfxToQString(text));
    // Only the bits under the 0xF0 mask are compared; only MB_ICONERROR gets an icon, and every
    // other type shows none.
    if ((type & 0xF0) == MB_ICONERROR)
        box.setIcon(QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    const CArrowWhileAsking arrow;
    // OK is the only button, so closing the box any other way reports IDCANCEL.
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

QStringList CQtModalPresenter::NameFilters(const CString& filter)
{
    const QStringList parts = AfxToQString(filter).split(u'|');
    QStringList filters;
    // Walks description and pattern pairs; an odd trailing piece or the empty description of the
    // closing "||" ends it. Example: "Text|*.txt;*.log||" gives the one filter "Text (*.txt
    // *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty())
            break;
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        const QString suffix = "(" + patterns + ")";
        // A description such as "Text (*.txt)" with patterns "*.txt" is kept as it is, without a
        // second suffix.
        filters << (description.endsWith(suffix) ? description : description + " " + suffix);
    }
    return filters;
}

int CQtModalPresenter::ShowFileDialog(const CFileDialogRequest& request, CString& path)
{
    QFileDialog dialog(Owner(), Caption());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(NameFilters(request.strFilter));
    dialog.setAcceptMode(request.bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A typed name of a missing file is accepted for opening too: the reader says it is not there.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwriting is confirmed only when the request carries OFN_OVERWRITEPROMPT; open dialogs
    // leave the option alone.
    if (!request.bOpenFileDialog)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.dwFlags & OFN_OVERWRITEPROMPT));
    if (!request.strDefExt.IsEmpty())
        dialog.setDefaultSuffix(AfxToQString(request.strDefExt));
    if (!request.strInitialDir.IsEmpty())
        dialog.setDirectory(AfxToQString(request.strInitialDir));
    if (!request.strFileName.IsEmpty())
        dialog.selectFile(AfxToQString(request.strFileName));
    const CArrowWhileAsking arrow;
    // An accepted dialog with no selection counts as cancelled, so path is written only on IDOK.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    path = AfxFromQString(dialog.selectedFiles().first());
    return IDOK;
}

int CQtModalPresenter::ShowColorDialog(COLORREF initial, DWORD, COLORREF& chosen)
{
    // Qt's colour dialog always shows its full form, custom colours included.
    QColorDialog dialog(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)), Owner());
    dialog.setWindowTitle(Caption());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const CArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    // Only red, green and blue go back to the caller; alpha is dropped.
    const QColor c = dialog.selectedColor();
    chosen = RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
    return IDOK;
}
