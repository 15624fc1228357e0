#pragma once
// The About box: template IDD_ABOUTBOX shown as it stands.

#include "platform/ui/CDialog.h"

class CAboutDlg : public CDialog
{
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    DECLARE_MESSAGE_MAP()
};
