#pragma once
// The one place that decides how files are spread over threads: the programs' shared pool,
// which hands out file indices in order until none are left. The operations split a large
// picture into bands on the same pool, so files and bands together never run more threads than
// there are processors: while every worker has a file, a picture's bands run on its own thread.
// Results never depend on it, since every file is worked on alone and every band gives the
// pixels one pass would.

#include <cstddef>
#include <functional>

// Runs work(i) for every i in [0, count) on up to `threads` threads, the caller's among them,
// and returns when all are done. Never more threads than the pool has.
void RunForEachFile(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

// The number of threads the pool has: the processors this process may run on.
unsigned ProcessorCount();
