#pragma once
// Removes the named new files of unfinished saves when the process is told to end.
//
// A save that cannot write an unnamed file writes a named one beside its target. kill -9 leaves
// such a file behind (nothing runs then), but SIGINT, SIGTERM, SIGHUP and SIGXFSZ need not: the
// first registration installs, once, a handler for each of those signals that the process does
// not ignore. It removes every registered file, then hands the signal on: to the handler that
// was there before, or, where that was the default action, to the default action, so the
// process ends as it would have, by that signal. Signals the process ignores stay ignored, and a
// handler the program installs later replaces this one, as the program asked.
//
// The handler only reads a fixed table of slots (the folder's descriptor and the name in it)
// through lock-free atomics and calls unlinkat, sigaction and raise: all async-signal-safe.

class SiblingCleanup
{
public:
    // Registers name (at most NAME_MAX bytes) in the folder open as folderFd, which must stay
    // open until Remove. Returns the slot, or -1 when every slot is taken; that file is then not
    // removed on a signal.
    static int Add(int folderFd, const char* name);
    // Forgets the slot (the file was renamed or removed by its owner). Safe on -1.
    static void Remove(int slot);
};
