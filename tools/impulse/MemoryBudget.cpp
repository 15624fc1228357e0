#include "tools/impulse/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The first number in a file, or kUnlimited when there is none ("max", missing file).
std::uint64_t NumberIn(const std::string& path)
{
    std::ifstream file(path);
    std::uint64_t value = 0;
    return file >> value ? value : kUnlimited;
}

// The number after `key` in a file of "key value" lines, or kUnlimited.
std::uint64_t ValueOf(const std::string& path, const std::string& key)
{
    std::ifstream file(path);
    std::string name;
    std::uint64_t value = 0;
    while (file >> name >> value) {
        if (name == key)
            return value;
    }
    return kUnlimited;
}

std::uint64_t MemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            return kib * 1024;
    }
    return kUnlimited;
}

// The free part of the tightest memory limit on this process's control group and its parents.
std::uint64_t CgroupRoom()
{
    std::ifstream groups("/proc/self/cgroup");
    std::uint64_t room = kUnlimited;
    for (std::string line; std::getline(groups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool unified = controllers.empty();
        if (!unified && controllers.find("memory") == std::string::npos)
            continue;
        const std::string root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const char* limitName = unified ? "/memory.max" : "/memory.limit_in_bytes";
        // What the group cannot give back: its anonymous memory, not the file cache it reclaims.
        const char* anonymous = unified ? "anon" : "total_rss";
        for (;;) {
            const std::uint64_t limit = NumberIn(root + path + limitName);
            if (limit != kUnlimited) {
                std::uint64_t used = ValueOf(root + path + "/memory.stat", anonymous);
                if (used == kUnlimited)
                    used = 0;
                room = std::min(room, used >= limit ? 0 : limit - used);
            }
            if (path.empty() || path == "/")
                break;
            path.resize(path.rfind('/'));
        }
    }
    return room;
}

std::uint64_t AddressSpaceRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::uint64_t CMemoryBudget::Available()
{
    return std::min({MemAvailable(), CgroupRoom(), AddressSpaceRoom()});
}

bool CMemoryBudget::Take(std::uint64_t bytes)
{
    if (bytes > m_nTotal)
        return false;
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return bytes <= m_nTotal - m_nTaken; });
    m_nTaken += bytes;
    return true;
}

void CMemoryBudget::Give(std::uint64_t bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_nTaken -= bytes;
    }
    m_freed.notify_all();
}
