#include "shared/parallel/CThreadPool.h"
#include "shared/parallel/ThreadUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts the threads inside tasks at once, and the most there ever were.
class CConcurrency
{
public:
    void Enter()
    {
        const int now = ++m_inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Long enough for other threads to come in while this one is inside.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void Leave() { --m_inside; }

    std::atomic<int> most{0};

private:
    std::atomic<int> m_inside{0};
};

}  // namespace

TEST(ThreadPool, RunsEveryTaskExactlyOnceForAnyCountAndThreads)
{
    CThreadPool pool(3);
    ASSERT_EQ(pool.Threads(), 3u);
    for (const std::size_t count : {0u, 1u, 2u, 3u, 7u, 1000u}) {
        for (const unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << count << " tasks, " << threads << " threads");
            std::vector<std::atomic<int>> runs(count);
            pool.Run(count, threads, [&](std::size_t i) { ++runs[i]; });
            EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; }));
        }
    }
}

TEST(ThreadPool, TheCallerTakesPartAndOneThreadMeansTheCallerAlone)
{
    CThreadPool pool(3);
    const auto caller = std::this_thread::get_id();
    struct Case
    {
        std::size_t count;
        unsigned threads;
    };
    // One task, or one thread asked for: nothing leaves the calling thread.
    for (const Case c : {Case{1, 3}, Case{50, 1}}) {
        std::mutex mutex;
        std::set<std::thread::id> ids;
        pool.Run(c.count, c.threads, [&](std::size_t) {
            std::lock_guard lock(mutex);
            ids.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(ids, std::set<std::thread::id>{caller}) << c.count << " tasks, " << c.threads << " threads";
    }
    // A pool for one thread has no workers.
    CThreadPool single(1);
    EXPECT_EQ(single.Threads(), 1u);
    std::set<std::thread::id> ids;
    single.Run(20, 4, [&](std::size_t) { ids.insert(std::this_thread::get_id()); });
    EXPECT_EQ(ids, std::set<std::thread::id>{caller});
}

// The workers do run tasks: as many tasks as threads, each waiting for all the others to
// start, can finish only if every one of them is on a thread of its own at once. A pool that
// left the work to its caller would leave the first task waiting (the wait has a deadline, so
// the test fails rather than hangs).
TEST(ThreadPool, AsManyTasksAsThreadsRunAtOnceOnDifferentThreads)
{
    for (const unsigned threads : {2u, 4u}) {
        CThreadPool pool(threads);
        ASSERT_EQ(pool.Threads(), threads);
        std::mutex mutex;
        std::condition_variable arrived;
        unsigned waiting = 0;
        std::set<std::thread::id> ids;
        std::atomic<int> met{0};
        pool.Run(threads, threads, [&](std::size_t) {
            std::unique_lock lock(mutex);
            ids.insert(std::this_thread::get_id());
            ++waiting;
            arrived.notify_all();
            if (arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == threads; }))
                ++met;
        });
        EXPECT_EQ(met.load(), static_cast<int>(threads));
        EXPECT_EQ(ids.size(), threads);
    }
}

// Calls that nest (a task that runs tasks of its own) and callers on several threads share the
// pool's workers: never more threads at work than the pool was made for, callers counted.
TEST(ThreadPool, NestedAndConcurrentCallsNeverRunMoreThreadsThanThePoolHas)
{
    CThreadPool pool(3);
    CConcurrency inner;
    std::atomic<int> innerRuns{0};
    pool.Run(6, 3, [&](std::size_t) {
        pool.Run(4, 3, [&](std::size_t) {
            inner.Enter();
            ++innerRuns;
            inner.Leave();
        });
    });
    EXPECT_EQ(innerRuns, 24);
    EXPECT_LE(inner.most.load(), 3);

    // Two callers of their own, as the programs' thread and another would be: the pool adds at
    // most its two workers to them.
    CConcurrency shared;
    std::atomic<int> sharedRuns{0};
    auto call = [&] {
        pool.Run(30, 3, [&](std::size_t) {
            shared.Enter();
            ++sharedRuns;
            shared.Leave();
        });
    };
    std::thread other(call);
    call();
    other.join();
    EXPECT_EQ(sharedRuns, 60);
    EXPECT_LE(shared.most.load(), 4);
}

// Signals for the process go to the callers' threads, never to a worker in the middle of a
// task; the faults a worker itself may raise still reach it, and the caller's mask is its own.
TEST(ThreadPool, WorkersBlockTheSignalsMeantForTheProcess)
{
    sigset_t callerBefore;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &callerBefore), 0);
    ASSERT_EQ(sigismember(&callerBefore, SIGINT), 0);
    CThreadPool pool(4);
    sigset_t callerAfter;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &callerAfter);
    for (int signal = 1; signal < NSIG; ++signal)
        EXPECT_EQ(sigismember(&callerAfter, signal), sigismember(&callerBefore, signal)) << signal;

    // Each task waits for all the others: four tasks, four threads.
    std::latch together(4);
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, sigset_t>> masks;
    pool.Run(4, 4, [&](std::size_t) {
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        {
            std::lock_guard lock(mutex);
            masks.emplace_back(std::this_thread::get_id(), mask);
        }
        together.arrive_and_wait();
    });
    ASSERT_EQ(masks.size(), 4u);
    int workers = 0;
    for (const auto& [id, mask] : masks) {
        if (id == std::this_thread::get_id())
            continue;
        ++workers;
        for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGXFSZ, SIGPIPE, SIGUSR1})
            EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            EXPECT_EQ(sigismember(&mask, signal), 0) << signal;
    }
    EXPECT_EQ(workers, 3);
}

TEST(ThreadUse, SmallPicturesStayOnTheCallersThread)
{
    const ThreadUse small = ThreadUse::ForPicture(ThreadUse::kBandedPixels - 1);
    EXPECT_EQ(small.pool, nullptr);
    EXPECT_EQ(small.Bands(), 1u);
    const ThreadUse large = ThreadUse::ForPicture(ThreadUse::kBandedPixels);
    EXPECT_EQ(large.pool, &CThreadPool::Shared());
    EXPECT_EQ(large.threads, CThreadPool::Shared().Threads());
    EXPECT_EQ(CThreadPool::Shared().Threads(), CThreadPool::ProcessorCount());
}
