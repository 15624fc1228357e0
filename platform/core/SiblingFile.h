#pragma once
// Named new files beside a target, for saves that cannot write an unnamed one: a hidden name of
// their own that any folder takes, made while the cleanup signals are held, and registered with
// SiblingCleanup so that a signal removes them.

#include "platform/core/SiblingCleanup.h"

#include <cerrno>
#include <csignal>
#include <string>

// Blocks, in this thread, the signals on which a named new file is removed.
class CleanupSignalsHeld
{
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};

// Makes a new name beside `name` for the try-th attempt: hidden, tagged, and cut to fit the
// folder's longest name, so that any name the folder takes has a sibling.
std::string SiblingName(int folder, const std::string& name, int attempt);

// Makes a hidden sibling of name with make(sibling) (true when made, errno set otherwise),
// trying other names while one is taken, and registers it for removal on a signal. Its slot is
// claimed before the file is made and armed after, with the signals blocked in this thread all
// along, so that a handler on another thread never misses a file that exists. EINTR when the
// process is ending by a signal: no file is made then. 0 or the errno value.
template <class Make>
int MakeSibling(int folder, const std::string& name, std::string& sibling, int& cleanupSlot, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = SiblingName(folder, name, attempt);
        const CleanupSignalsHeld held;
        const int slot = SiblingCleanup::Claim(folder, candidate.c_str());
        if (slot == SiblingCleanup::kEnding)
            return EINTR;
        if (make(candidate.c_str())) {
            SiblingCleanup::Arm(slot);
            sibling = candidate;
            cleanupSlot = slot;
            return 0;
        }
        const int error = errno;
        SiblingCleanup::Remove(slot);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}
