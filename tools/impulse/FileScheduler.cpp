/*
 * Hands the per-file work and the processor count to the programs' shared CThreadPool.
 */
#include "tools/impulse/FileScheduler.h"

#include "shared/parallel/CThreadPool.h"

void RunForEachFile(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work)
{
    CThreadPool::Shared().Run(count, threads, work);
}

unsigned ProcessorCount()
{
    return CThreadPool::Shared().Threads();
}
