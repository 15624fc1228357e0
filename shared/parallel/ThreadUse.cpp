#include "shared/parallel/ThreadUse.h"

ThreadUse ThreadUse::ForPicture(std::uint64_t pixels)
{
    if (pixels < kBandedPixels)
        return {};
    CThreadPool& pool = CThreadPool::Shared();
    return {&pool, pool.Threads()};
}

unsigned ThreadUse::Bands() const
{
    return pool == nullptr || threads <= 1 ? 1 : threads * kBandsPerThread;
}
