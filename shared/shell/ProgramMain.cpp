// The entry of both programs: everything happens in the layer's entry, which runs the one
// application object that the program links in.

#include "platform/ui/CWinApp.h"

int main(int argc, char* argv[])
{
    return AfxWinMain(argc, argv);
}
