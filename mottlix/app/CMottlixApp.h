#pragma once
// The mottlix program's application class: its resources, its version and its frame.

#include "shared/shell/CShellApp.h"

class CMottlixApp : public CShellApp
{
public:
    CMottlixApp();

    BOOL InitInstance() override;
};

extern CMottlixApp theApp;
