#include "tools/impulse/FileScheduler.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

void RunForEachFile(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    const std::size_t workers = std::min<std::size_t>(threads == 0 ? 1 : threads, count);
    std::vector<std::jthread> pool;
    try {
        pool.reserve(workers);
        for (std::size_t t = 1; t < workers; ++t)
            pool.emplace_back(drain);
    } catch (const std::exception&) {
        // No more threads to be had: those already running and this one share the rest.
    }
    drain();
}

unsigned ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}
