// impulse: the two programs' image operations for batch work, without a window.
#include "platform/core/ProcessStart.h"
#include "tools/impulse/Impulse.h"

#include <csignal>

int main(int argc, char** argv)
{
    PrepareProcess();
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, told and counted
    return RunImpulse(argc, argv);
}
