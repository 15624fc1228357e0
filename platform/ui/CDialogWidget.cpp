/*
 * Turns Esc or the close box into IDCANCEL for its CWnd.
 */
#include "platform/ui/CDialogWidget.h"

#include "platform/ui/CWnd.h"

void CDialogWidget::reject()
{
    if (CWnd* dialog = CWnd::FromWidget(this))
        dialog->SendMessage(WM_COMMAND, IDCANCEL);
    else
        QDialog::reject();
}
