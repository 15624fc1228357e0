// The entry of both programs: the process's standard descriptors and signals are made safe
// first; then everything happens in the layer's entry, which runs the one application object
// that the program links in.

#include "platform/core/ProcessStart.h"
#include "platform/ui/CWinApp.h"

int main(int argc, char* argv[])
{
    PrepareProcess();
    return AfxWinMain(argc, argv);
}
