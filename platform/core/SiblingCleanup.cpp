#include "platform/core/SiblingCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSignalCount = SiblingCleanup::kSignals.size();
// Saves in progress at one time: as many as the tool's most files at once, far beyond what the
// programs run.
constexpr int kSlots = 1024;

// A slot is claimed by its owner (free -> filling) and armed once the file exists
// (filling -> armed). The owner releases it (filling or armed -> free), or the handler takes it
// (armed -> removing -> removed) and the owner frees it after that. Only the transition out of
// armed decides who deals with the file, so the two never both do, and a slot is reused only once
// its owner has let go of it.
enum SlotState : int { kFree, kFilling, kArmed, kRemoving, kRemoved };

struct Slot
{
    std::atomic<int> state{kFree};
    int folder = -1;
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Apart from the states, so that the handler's pass over them stays small.
Slot g_slots[kSlots];
char g_names[kSlots][NAME_MAX + 1];

// Handlers running now. A claim that sees one makes no file: the handler may have passed its
// slot already.
std::atomic<int> g_ending{0};

struct sigaction g_previous[kSignalCount];
std::once_flag g_installed;

void RemoveRegistered()
{
    for (int i = 0; i < kSlots; ++i) {
        std::atomic<int>& state = g_slots[i].state;
        for (;;) {
            int seen = state.load();
            // Being made on another thread, which has these signals blocked and so gets on with
            // it; or being removed by a handler on another thread, which must be done before
            // this one ends the process.
            if (seen == kFilling || seen == kRemoving) {
                ::sched_yield();
                continue;
            }
            if (seen == kArmed && !state.compare_exchange_strong(seen, kRemoving))
                continue;
            if (seen == kArmed) {
                ::unlinkat(g_slots[i].folder, g_names[i], 0);
                state.store(kRemoved);
            }
            break;
        }
    }
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // Before the pass: a claim after this sees it, and a claim before it is waited for.
    g_ending.fetch_add(1);
    RemoveRegistered();
    std::size_t i = 0;
    while (i < kSignalCount && SiblingCleanup::kSignals[i] != signal)
        ++i;
    const struct sigaction* previous = i < kSignalCount ? &g_previous[i] : nullptr;
    if (previous && !(previous->sa_flags & SA_SIGINFO) && previous->sa_handler == SIG_DFL) {
        // The signal is blocked while this runs, so the raised one arrives on return, with the
        // default action: the process ends as if never caught.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    if (previous && (previous->sa_flags & SA_SIGINFO))
        previous->sa_sigaction(signal, info, context);
    else if (previous && previous->sa_handler != SIG_IGN)
        previous->sa_handler(signal);
    // The program's handler let the process go on: so may its saves.
    g_ending.fetch_sub(1);
    errno = savedErrno;
}

// A child of fork has only the thread that forked, which was not making a file: a slot that
// was being filled belongs to a thread it does not have, and the handler must not wait for it.
void ForgetOtherThreadsClaims()
{
    for (Slot& slot : g_slots) {
        int filling = kFilling;
        slot.state.compare_exchange_strong(filling, kFree);
    }
}

void Install()
{
    ::pthread_atfork(nullptr, nullptr, ForgetOtherThreadsClaims);
    struct sigaction ours {};
    ours.sa_sigaction = OnSignal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int signal : SiblingCleanup::kSignals)
        sigaddset(&ours.sa_mask, signal);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(SiblingCleanup::kSignals[i], nullptr, &g_previous[i]) != 0)
            continue;
        if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(SiblingCleanup::kSignals[i], &ours, nullptr);
    }
}

}  // namespace

int SiblingCleanup::Claim(int folderFd, const char* name)
{
    std::call_once(g_installed, Install);
    const std::size_t length = std::strlen(name);
    for (int i = 0; length <= NAME_MAX && i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        int expected = kFree;
        // Sequentially consistent with the handler's mark and its pass: either this claim sees
        // the mark, or the handler sees the slot filling and waits for it.
        if (!slot.state.compare_exchange_strong(expected, kFilling))
            continue;
        if (g_ending.load() != 0) {
            slot.state.store(kFree);
            return kEnding;
        }
        slot.folder = folderFd;
        std::memcpy(g_names[i], name, length + 1);
        return i;
    }
    return g_ending.load() != 0 ? kEnding : kUnregistered;
}

void SiblingCleanup::Arm(int slotIndex)
{
    if (slotIndex >= 0 && slotIndex < kSlots)
        g_slots[slotIndex].state.store(kArmed);
}

void SiblingCleanup::Remove(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= kSlots)
        return;
    std::atomic<int>& state = g_slots[slotIndex].state;
    int seen = state.load();
    for (;;) {
        if (seen == kRemoving) {
            ::sched_yield();  // the handler is removing the file on another thread
            seen = state.load();
        } else if (state.compare_exchange_weak(seen, kFree)) {
            return;
        }
    }
}
