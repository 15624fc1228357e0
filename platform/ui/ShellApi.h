#pragma once
// Files dropped on a window that accepts them (CWnd::DragAcceptFiles): WM_DROPFILES hands the
// window a drop handle, which DragQueryFile reads. The layer owns the handle; it lives until
// the message's handler returns.

#include "platform/core/CString.h"
#include "platform/ui/AfxWinDefs.h"

#include <vector>

struct HDROP__
{
    std::vector<CString> files;  // full paths, in the order the desktop gave them
};
using HDROP = HDROP__*;

// With iFile 0xFFFFFFFF: the number of files. Otherwise file iFile's path: its length in
// characters without the terminating null when lpszFile is null; else copies at most cch - 1
// characters and a null into lpszFile and returns the number copied. 0 for no such file.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch);
