#include "platform/core/SiblingFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

CleanupSignalsHeld::CleanupSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : SiblingCleanup::kSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &m_previous);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

std::string SiblingName(int folder, const std::string& name, int attempt)
{
    static constexpr std::size_t kSuffix = 14;  // ".%08lx.part"
    long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
    if (nameMax < static_cast<long>(kSuffix) + 2)
        nameMax = NAME_MAX;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long tag = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
    tag = tag * 6364136223846793005UL + static_cast<unsigned long>(attempt) * 1442695040888963407UL;
    char suffix[kSuffix + 1];
    std::snprintf(suffix, sizeof suffix, ".%08lx.part", (tag >> 24) & 0xFFFFFFFFUL);
    const std::size_t room = static_cast<std::size_t>(nameMax) - kSuffix - 1;
    std::string sibling(1, '.');
    sibling.append(name, 0, std::min(room, name.size()));
    sibling.append(suffix, kSuffix);
    return sibling;
}
