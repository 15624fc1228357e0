#include "tools/impulse/BatchReport.h"

#include <cstdio>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

CBatchReport::CBatchReport(std::size_t total, bool showProgress)
    : m_nTotal(total), m_bProgress(showProgress), m_start(std::chrono::steady_clock::now())
{
}

void CBatchReport::Done()
{
    const std::lock_guard lock(m_mutex);
    ++m_nDone;
    ShowProgress();
}

void CBatchReport::Failed(const Failure& failure)
{
    const std::string line = FormatFailure(failure);
    const std::lock_guard lock(m_mutex);
    ClearProgress();
    std::fputs(line.c_str(), stderr);
    ++m_nFailed;
    ++m_nDone;
    ShowProgress();
}

void CBatchReport::Finish()
{
    const std::lock_guard lock(m_mutex);
    ClearProgress();
    if (m_nFailed > 0 && m_nTotal > 1)
        std::fprintf(stderr, "impulse: %zu of %zu files failed\n", m_nFailed, m_nTotal);
    else if (m_bProgress)
        std::fprintf(stderr, "impulse: %zu files done in %.1f s\n", m_nTotal, Seconds(std::chrono::steady_clock::now() - m_start));
}

std::size_t CBatchReport::FailedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_nFailed;
}

void CBatchReport::ShowProgress()
{
    if (!m_bProgress)
        return;
    // Ten lines a second are as many as anyone reads; thousands of small files would otherwise
    // spend their time on the terminal.
    const auto now = std::chrono::steady_clock::now();
    if (m_nDone < m_nTotal && m_bLineShown && now - m_lastShown < std::chrono::milliseconds(100))
        return;
    m_lastShown = now;
    const double elapsed = Seconds(now - m_start);
    const double left = elapsed / static_cast<double>(m_nDone) * static_cast<double>(m_nTotal - m_nDone);
    // Carriage return and erase-line keep it to one line that rewrites itself.
    std::fprintf(stderr, "\r\033[Kimpulse: %zu of %zu files, %.1f s, about %.0f s left", m_nDone, m_nTotal, elapsed, left);
    std::fflush(stderr);
    m_bLineShown = true;
}

void CBatchReport::ClearProgress()
{
    if (m_bLineShown)
        std::fputs("\r\033[K", stderr);
    m_bLineShown = false;
}
