#pragma once
// The mottlix program's resources: menu, toolbar and its bitmap, icon, accelerators, string
// table and dialog templates, as data the window layer loads by resource id. Qt-free.

#include "platform/ui/AfxResource.h"

const CResourceSet& MottlixResources();
