#pragma once
// Removes the named new files of unfinished saves when the process is told to end.
//
// A save that cannot write an unnamed file writes a named one beside its target. kill -9 leaves
// such a file behind (nothing runs then), but the signals below need not: the first claim
// installs, once, a handler for each of them that the process does not ignore. It removes every
// registered file, then hands the signal on: to the handler that was there before, or, where
// that was the default action, to the default action, so the process ends as it would have, by
// that signal. Signals the process ignores stay ignored, and a handler the program installs
// later replaces this one, as the program asked.
//
// Any thread may take the signal, while others are making their files. So a slot is claimed,
// with the name, before its file is made, and armed once the file exists; the handler first
// marks the process as ending, then waits for each slot being filled until it is armed or given
// up. A claim that finds the process ending makes no file. The thread making a file has these
// signals blocked from the claim to the arming, so the handler never waits for its own thread.
//
// The handler only reads a fixed table of slots (the folder's descriptor and the name in it)
// through lock-free atomics and calls unlinkat, sched_yield, sigaction and raise.

#include <array>
#include <csignal>

class SiblingCleanup
{
public:
    static constexpr std::array<int, 4> kSignals{SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

    // Claim's answers besides a slot.
    static constexpr int kUnregistered = -1;  // no free slot, or the name is too long
    static constexpr int kEnding = -2;        // the process is ending by a signal

    // Claims a slot for a file about to be made as name (at most NAME_MAX bytes) in the folder
    // open as folderFd, which must stay open until Remove. The caller has kSignals blocked in its
    // thread until Arm or Remove. On kUnregistered the file may still be made, but is then not
    // removed on a signal; on kEnding it must not be made.
    static int Claim(int folderFd, const char* name);
    // The claimed file exists now: it is removed when a signal comes. Safe on a negative slot.
    static void Arm(int slot);
    // Forgets the slot, claimed or armed (the file was never made, or was renamed or removed by
    // its owner). Safe on a negative slot.
    static void Remove(int slot);
};
