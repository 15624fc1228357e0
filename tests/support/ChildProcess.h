#pragma once
// Running part of a test in a child process: as another user, with a private mount table, under
// limits this process must not take on, or where the child may be killed.

#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// A child's exit code for "this machine does not allow what the case needs".
constexpr int kChildSkipped = 77;

// What the child may use, set in it before the body runs; unset: as this process has it.
struct ChildLimits
{
    std::optional<rlim_t> fileSize = {};      // RLIMIT_FSIZE; a write past it fails with EFBIG (SIGXFSZ is ignored)
    std::optional<rlim_t> addressSpace = {};  // RLIMIT_AS: as a machine with less memory than a picture needs
};

// Runs body in a forked child under the limits and returns its exit code, or 128 + the signal
// that ended it.
int RunInChild(const std::function<int()>& body, const ChildLimits& limits = {});

// In a child: takes the user, group and supplementary groups given. False when not allowed.
bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups);

// Gives this process a mount table of its own, so that it can mount what it needs without
// touching the machine's. False when the system does not allow private mounts here.
bool EnterPrivateMounts();

// Runs body in a child process with a private mount table. Returns the child's exit code, or -1
// when the system does not allow private mounts here.
int InPrivateMounts(const std::function<int()>& body);
