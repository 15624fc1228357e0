#pragma once
// How many threads an image operation may run on: the caller's alone, or up to `threads` of
// `pool` with the caller's among them. An operation splits its picture into bands of rows for
// them, a few per thread, so that a thread that falls behind (or a worker that joins late) is
// evened out by the others; every pixel comes out the same however many there are.

#include "shared/parallel/CThreadPool.h"

#include <cstddef>
#include <cstdint>

struct ThreadUse
{
    CThreadPool* pool = nullptr;
    unsigned threads = 1;

    // Below this many pixels a picture is done on the caller's thread alone: waking workers
    // costs more than they save there.
    static constexpr std::uint64_t kBandedPixels = std::uint64_t{2} << 20;

    // The programs' choice for a picture of `pixels`: every thread of the shared pool from
    // kBandedPixels on, else the caller's alone.
    static ThreadUse ForPicture(std::uint64_t pixels);

    static constexpr unsigned kBandsPerThread = 4;

    // How many bands a picture is cut into, before limiting by its rows: 1 for the caller alone.
    unsigned Bands() const;

    // task(i) for every i in [0, count): on the caller's thread alone without a pool, else on
    // the pool's threads as CThreadPool::Run gives them.
    template <class Task>
    void Run(std::size_t count, const Task& task) const
    {
        if (pool == nullptr) {
            for (std::size_t i = 0; i < count; ++i)
                task(i);
        } else {
            pool->Run(count, threads, task);
        }
    }
};
