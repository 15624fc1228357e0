#pragma once
// The one seam for modal interaction with the user: message boxes, file dialogs and colour
// dialogs all ask the installed presenter. The layer installs one that shows Qt's dialogs;
// tests install one that answers from a script and records what was asked.

#include "platform/core/AfxMessageBox.h"
#include "platform/core/CString.h"

// What a file dialog is asked to show.
struct CFileDialogRequest
{
    BOOL bOpenFileDialog = TRUE;
    CString strDefExt;    // appended to a name typed without an extension
    CString strFileName;  // initial file name
    DWORD dwFlags = 0;    // OFN_ flags
    CString strFilter;    // "Description|patterns|...||"
    CString strInitialDir;  // the folder the dialog starts in; empty: the working folder
};

class CModalPresenter : public CMessagePresenter
{
public:
    // IDOK with the chosen full path, or IDCANCEL.
    virtual int ShowFileDialog(const CFileDialogRequest& request, CString& path) = 0;
    // IDOK with the chosen colour, or IDCANCEL.
    virtual int ShowColorDialog(COLORREF initial, DWORD dwFlags, COLORREF& chosen) = 0;
};

// Installs a presenter (not owned) for every kind of modal question, messages included, and
// returns the previous one. Null leaves messages to stderr and cancels every dialog.
CModalPresenter* AfxSetModalPresenter(CModalPresenter* presenter);
CModalPresenter* AfxGetModalPresenter();
