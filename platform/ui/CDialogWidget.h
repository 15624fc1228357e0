#pragma once
// The Qt dialog under a CDialog. Esc and the close box become the IDCANCEL command, as the
// system's dialog manager sends it, so that OnCancel decides.

#include <QDialog>

class CDialogWidget : public QDialog
{
public:
    explicit CDialogWidget(QWidget* parent) : QDialog(parent) {}

    void reject() override;
};
