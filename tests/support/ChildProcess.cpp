#include "tests/support/ChildProcess.h"

#include <csignal>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& body, const ChildLimits& limits)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const auto limit = [](auto resource, rlim_t value) {
            const rlimit both{value, value};
            ::setrlimit(resource, &both);
        };
        if (limits.fileSize) {
            // As the programs have it (PrepareProcess): the write fails, the process goes on.
            std::signal(SIGXFSZ, SIG_IGN);
            limit(RLIMIT_FSIZE, *limits.fileSize);
        }
        if (limits.addressSpace)
            limit(RLIMIT_AS, *limits.addressSpace);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
{
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

bool EnterPrivateMounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int InPrivateMounts(const std::function<int()>& body)
{
    const int code = RunInChild([&] { return EnterPrivateMounts() ? body() : kChildSkipped; });
    if (code == kChildSkipped)
        return -1;
    return code > 128 ? 1 : code;
}
