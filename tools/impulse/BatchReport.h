#pragma once
// Everything the tool says on standard error while files are worked on, from any thread: each
// failure as it happens, the progress line when standard error is a terminal, and at the end a
// count of the failures when there were many files.

#include "tools/impulse/ImageFiles.h"

#include <chrono>
#include <cstddef>
#include <mutex>

class CBatchReport
{
public:
    CBatchReport(std::size_t total, bool showProgress);
    CBatchReport(const CBatchReport&) = delete;
    CBatchReport& operator=(const CBatchReport&) = delete;

    // A file is finished; a failure is told at once.
    void Done();
    void Failed(const Failure& failure);
    // The closing line: the failures counted (with more than one file), or the time taken when
    // progress was shown.
    void Finish();

    std::size_t FailedCount() const;

private:
    void ShowProgress();  // with m_mutex held
    void ClearProgress();  // with m_mutex held

    mutable std::mutex m_mutex;
    const std::size_t m_nTotal;
    const bool m_bProgress;
    std::size_t m_nDone = 0;
    std::size_t m_nFailed = 0;
    bool m_bLineShown = false;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown;
};
