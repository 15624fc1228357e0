#include "platform/core/SiblingCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};
constexpr int kSlots = 64;  // saves in progress at one time, far beyond what the programs run

// A slot is claimed by its owner (free -> filling -> armed). The owner releases it
// (armed -> free), or the handler takes it (armed -> removing -> removed) and the owner frees it
// after that. Only the transition out of armed decides who deals with the file, so the two never
// both do, and a slot is reused only once its owner has let go of it.
enum SlotState : int { kFree, kFilling, kArmed, kRemoving, kRemoved };

struct Slot
{
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

Slot g_slots[kSlots];
struct sigaction g_previous[std::size(kSignals)];
std::once_flag g_installed;

void RemoveRegistered()
{
    for (Slot& slot : g_slots) {
        int armed = kArmed;
        if (slot.state.compare_exchange_strong(armed, kRemoving, std::memory_order_acquire)) {
            ::unlinkat(slot.folder, slot.name, 0);
            slot.state.store(kRemoved, std::memory_order_release);
        }
    }
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    RemoveRegistered();
    std::size_t i = 0;
    while (i < std::size(kSignals) && kSignals[i] != signal)
        ++i;
    if (i == std::size(kSignals))
        return;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // The signal is blocked while this runs, so the raised one arrives on return, with the
        // default action: the process ends as if never caught.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
    errno = savedErrno;
}

void Install()
{
    struct sigaction ours {};
    ours.sa_sigaction = OnSignal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int signal : kSignals)
        sigaddset(&ours.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0)
            continue;
        if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(kSignals[i], &ours, nullptr);
    }
}

}  // namespace

int SiblingCleanup::Add(int folderFd, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length > NAME_MAX)
        return -1;
    std::call_once(g_installed, Install);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        slot.folder = folderFd;
        std::memcpy(slot.name, name, length + 1);
        slot.state.store(kArmed, std::memory_order_release);
        return i;
    }
    return -1;
}

void SiblingCleanup::Remove(int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= kSlots)
        return;
    std::atomic<int>& state = g_slots[slotIndex].state;
    int expected = kArmed;
    while (!state.compare_exchange_weak(expected, kFree, std::memory_order_acq_rel)) {
        if (expected == kRemoving)
            ::sched_yield();  // the handler is removing the file on another thread
        expected = expected == kRemoved ? kRemoved : kArmed;
    }
}
