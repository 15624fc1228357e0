#include "platform/core/ProcessStart.h"

#include <cerrno>
#include <initializer_list>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

void PrepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lower numbers are open by now, so the lowest free one, which open takes, is fd.
        // Without /dev/null (a bare container), a descriptor no write can go through still
        // keeps the number taken.
        if (::open("/dev/null", O_RDWR | O_NOCTTY) < 0)
            ::open("/", O_PATH | O_DIRECTORY);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

SignalsHeldForNewThreads::SignalsHeldForNewThreads()
{
    sigset_t held;
    sigfillset(&held);
    for (int fault : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP})
        sigdelset(&held, fault);
    ::pthread_sigmask(SIG_BLOCK, &held, &m_previous);
}

SignalsHeldForNewThreads::~SignalsHeldForNewThreads()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
