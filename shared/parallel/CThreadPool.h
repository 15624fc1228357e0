#pragma once
// A small pool of worker threads that a caller borrows for the duration of one call. `Run`
// blocks until every task is done and the calling thread works on the tasks too, so an
// operation that uses it is still one synchronous call to its caller.
//
// A pool never runs more threads than it was made for: a call gets only workers that are idle
// when it starts or that fall idle while it runs, and none at all while every worker is busy.
// So calls may nest (a task that calls Run borrows only what is left), and callers on several
// threads share the workers. Nothing is allocated per call. Workers take no signals meant for
// the process: those go to the callers' threads.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class CThreadPool
{
public:
    // `threads` counts the caller's: a pool for n threads has n - 1 workers. Where the system
    // gives fewer workers, the pool has fewer.
    explicit CThreadPool(unsigned threads);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Workers plus the caller's thread.
    unsigned Threads() const { return static_cast<unsigned>(m_workers.size()) + 1; }

    // task(i) for every i in [0, count), each exactly once, on the calling thread and at most
    // threads - 1 workers; returns when all are done. Tasks are handed out in ascending order
    // of i, so neighbouring tasks tend to run at the same time.
    template <class Task>
    void Run(std::size_t count, unsigned threads, const Task& task)
    {
        RunTasks(count, threads, [](const void* context, std::size_t i) { (*static_cast<const Task*>(context))(i); }, &task);
    }

    // The programs' one pool: a thread for each processor this process may run on, made on
    // first use and ended when the process ends.
    static CThreadPool& Shared();

    // The processors this process may run on, at least 1.
    static unsigned ProcessorCount();

private:
    using Call = void (*)(const void* context, std::size_t i);
    struct Job;

    void RunTasks(std::size_t count, unsigned threads, Call call, const void* context);
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;  // to workers: a job wants help, or the pool ends
    std::condition_variable m_left;  // to callers: a worker left their job
    Job* m_pOpen = nullptr;          // jobs that still take workers, oldest first
    Job* m_pOpenLast = nullptr;
    bool m_bEnding = false;
    std::vector<std::thread> m_workers;
};
