#pragma once
// Everything the tool tells. A failure is one line naming the file, the side and the reason; a
// wrong usage one line with the hint; text for standard output must arrive or the run fails.
// While files are worked on, from any thread: each failure as it happens, the progress line
// when standard error is a terminal, and at the end a count of the failures when there were
// many files.

#include "tools/impulse/ExitStatus.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

enum class Side { None, Input, Output };

struct Failure
{
    std::string path;     // as the user gave it; "-" for a standard stream
    std::string message;  // the routine's own words
    Side side = Side::None;
    std::string reason;   // the system's (or the PNG library's) words, when there are any
    int error = 0;        // the system's errno value, when the system refused
};

// "impulse: PATH: MESSAGE (SIDE: REASON)", one line with its newline; the path as ShownName
// gives it.
std::string FormatFailure(const Failure& failure);

// A file name as one line of text: as it is, unless it holds control characters or bytes that
// are not UTF-8; then quoted as the shell's $'...' with those escaped, as ls shows such names.
std::string ShownName(const std::string& path);

// The system's text for an errno value.
std::string SystemReason(int error);

// "impulse: TEXT" and its newline, written whole. A line that cannot be written is lost alone.
void Tell(std::ostream& err, std::string_view text);
// The failure's line; returns Failure.
ExitStatus TellFailure(std::ostream& err, const Failure& failure);
// Wrong usage: one line saying what, and where to look; returns WrongUsage.
ExitStatus TellUsage(std::ostream& err, std::string_view problem);

// Puts the text out and checks that all of it arrived: a full disk or a closed pipe fails the
// run, told as standard output's failure.
ExitStatus PrintAll(std::ostream& out, std::ostream& err, std::string_view text);

class CBatchReport
{
public:
    CBatchReport(std::ostream& err, std::size_t total, bool showProgress);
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
    std::ostream& m_err;
    const std::size_t m_nTotal;
    const bool m_bProgress;
    std::size_t m_nDone = 0;
    std::size_t m_nFailed = 0;
    bool m_bLineShown = false;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown;
};
