#pragma once
// The real modal presenter: Qt message boxes, file and colour dialogs, owned by the main
// window and captioned with the program's name.

#include "platform/ui/CModalPresenter.h"

#include <QStringList>

class CQtModalPresenter final : public CModalPresenter
{
public:
    int ShowMessage(const CString& text, UINT type) override;
    int ShowFileDialog(const CFileDialogRequest& request, CString& path) override;
    int ShowColorDialog(COLORREF initial, DWORD dwFlags, COLORREF& chosen) override;

    // "Description|patterns|...||" as Qt shows filters: "Description (patterns)", the
    // patterns separated by spaces, not repeated when the description already ends with them.
    static QStringList NameFilters(const CString& filter);
};
