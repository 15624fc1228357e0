/*
 * The About box, built from the IDD_ABOUTBOX template, with no handlers.
 */
#include "shared/shell/CAboutDlg.h"

#include "shared/resources/Resource.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX)
{
}

CAboutDlg::~CAboutDlg() = default;
