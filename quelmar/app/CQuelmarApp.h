#pragma once
// The quelmar program's application class: its resources, its version and its frame.

#include "shared/shell/CShellApp.h"

class CQuelmarApp : public CShellApp
{
public:
    CQuelmarApp();

    BOOL InitInstance() override;
};

extern CQuelmarApp theApp;
