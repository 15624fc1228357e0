#include "shared/parallel/CThreadPool.h"

#include "platform/core/ProcessStart.h"

#include <algorithm>
#include <atomic>
#include <exception>

#if defined(__linux__)
#include <sched.h>
#endif

// One call of Run, on its caller's stack. Its place in the open list and its count of workers
// are guarded by the pool's mutex; its tasks are handed out by `next` alone.
struct CThreadPool::Job
{
    Call call;
    const void* context;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    unsigned seats = 0;    // workers it may still take
    unsigned working = 0;  // workers inside it
    Job* pNext = nullptr;

    void Drain()
    {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            call(context, i);
    }
};

CThreadPool::CThreadPool(unsigned threads)
{
    // Workers start with the process's signals blocked, so that an interrupt or a hang-up is
    // handled by a thread of the program's, never in the middle of a task; a write beyond a
    // limit or into a closed pipe fails there instead of ending the process.
    const SignalsHeldForNewThreads held;
    try {
        m_workers.reserve(threads > 1 ? threads - 1 : 0);
        for (unsigned t = 1; t < threads; ++t)
            m_workers.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
        // No more threads to be had: those made share the work with the callers.
    }
}

CThreadPool::~CThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_bEnding = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void CThreadPool::RunTasks(std::size_t count, unsigned threads, Call call, const void* context)
{
    if (count == 0)
        return;
    Job job{call, context, count};
    const std::size_t helpers = std::min<std::size_t>({threads > 1 ? threads - 1 : 0, count - 1, m_workers.size()});
    if (helpers == 0) {
        job.Drain();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        job.seats = static_cast<unsigned>(helpers);
        (m_pOpenLast != nullptr ? m_pOpenLast->pNext : m_pOpen) = &job;
        m_pOpenLast = &job;
    }
    m_wake.notify_all();
    job.Drain();

    std::unique_lock lock(m_mutex);
    if (job.seats != 0) {
        // Still open: no worker may join now that every task is taken.
        Job** link = &m_pOpen;
        Job* previous = nullptr;
        while (*link != &job) {
            previous = *link;
            link = &(*link)->pNext;
        }
        *link = job.pNext;
        if (m_pOpenLast == &job)
            m_pOpenLast = previous;
        job.seats = 0;
    }
    m_left.wait(lock, [&job] { return job.working == 0; });
}

void CThreadPool::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bEnding || m_pOpen != nullptr; });
        if (m_pOpen == nullptr)
            return;
        Job& job = *m_pOpen;
        if (--job.seats == 0) {
            m_pOpen = job.pNext;
            if (m_pOpen == nullptr)
                m_pOpenLast = nullptr;
        }
        ++job.working;
        lock.unlock();
        job.Drain();
        lock.lock();
        if (--job.working == 0)
            m_left.notify_all();
    }
}

unsigned CThreadPool::ProcessorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

CThreadPool& CThreadPool::Shared()
{
    static CThreadPool pool(ProcessorCount());
    return pool;
}
