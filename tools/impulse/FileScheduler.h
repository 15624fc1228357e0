#pragma once
// The one place that decides how files are spread over threads: a small pool that hands out
// file indices in order until none are left. Results never depend on it, since every file is
// worked on alone; a shared pool can take its place without touching the callers.

#include <cstddef>
#include <functional>

// Runs work(i) for every i in [0, count) on up to `threads` threads, the caller's among them,
// and returns when all are done. Where the system gives fewer threads, fewer do the work.
void RunForEachFile(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

// The number of processors, at least 1.
unsigned ProcessorCount();
