#pragma once
// AfxMessageBox and the seam behind it. Every modal message goes to one replaceable
// presenter: the window layer installs one that shows real message boxes, tests install one
// that records and answers from a script, and without either the text goes to stderr.

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CMessagePresenter
{
public:
    virtual ~CMessagePresenter() = default;
    // Shows the text modally and returns the button pressed: IDOK, or IDCANCEL when the user
    // closed the box otherwise.
    virtual int ShowMessage(const CString& text, UINT type) = 0;
};

// Installs a presenter (not owned) and returns the previous one; null restores stderr.
CMessagePresenter* AfxSetMessagePresenter(CMessagePresenter* presenter);

int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);
