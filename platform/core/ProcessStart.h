#pragma once
// What a program does before anything else: before it opens a file or starts a thread.

#include <csignal>

// Gives each of descriptors 0, 1 and 2 that is closed /dev/null, at that number: otherwise the
// first files the program opens take those numbers, and whatever goes to stderr (from any
// thread) lands in them. Ignores SIGXFSZ: a write beyond the file-size limit then fails with
// EFBIG, and the save fails as after any other failed write, instead of the process ending.
void PrepareProcess();

// Blocks, in the calling thread for this object's lifetime, every signal but those that a fault
// of the thread itself raises. Threads started meanwhile keep that mask, so that a signal for the
// process is handled by a thread of the program's own, never by one a library started.
class SignalsHeldForNewThreads
{
public:
    SignalsHeldForNewThreads();
    ~SignalsHeldForNewThreads();
    SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
    SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

private:
    sigset_t m_previous;
};
