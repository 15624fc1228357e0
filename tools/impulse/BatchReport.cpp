/*
 * Formats the tool's messages and writes each one to standard error. ShownName makes a path
 * printable, FormatFailure builds the failure line, and WriteWhole sends every line in a single
 * write. CBatchReport counts finished and failed files under one mutex, so worker threads may call
 * Done and Failed in any order. A self-rewriting progress line is erased before any other line is
 * written and redrawn afterwards. PrintAll writes standard output and turns a failed or short
 * write into a failure line.
 */
#include "tools/impulse/BatchReport.h"

#include "platform/core/CString.h"
#include "tools/impulse/Messages.h"
#include "tools/impulse/PathNames.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    return static_cast<std::size_t>(Utf8SequenceLength(std::string_view(text).substr(i)));
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// In one write, so that lines from threads or other processes never mix. A write that fails
// leaves the stream ready for the next line, which is tried again.
void WriteWhole(std::ostream& stream, std::string_view text)
{
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
    stream.clear();
}

std::string Line(std::string_view text)
{
    std::string line(kLineStart);
    return line.append(text).append(1, '\n');
}

}  // namespace

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

std::string ShownName(const std::string& path)
{
    bool plain = true;
    // First pass: a byte that starts no UTF-8 sequence gives length 0, which makes plain false and
    // ends the loop, so i never stalls.
    for (std::size_t i = 0; i < path.size() && plain;) {
        const std::size_t length = Utf8Length(path, i);
        plain = length != 0 && !IsControl(static_cast<unsigned char>(path[i]));
        i += length;
    }
    if (plain)
        return path;
    std::string shown = "$'";
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        const std::size_t length = Utf8Length(path, i);
        // Valid multibyte sequences are copied unescaped, so readable non-ASCII names stay
        // readable inside the quotes.
        if (length > 1) {
            shown.append(path, i, length);
            i += length;
            continue;
        }
        ++i;
        switch (c) {
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        case '\\': shown += "\\\\"; break;
        case '\'': shown += "\\'"; break;
        default:
            // A printable ASCII byte is kept. A control byte or one that starts no sequence
            // becomes three octal digits: 0xFF gives 3, 7, 7 as \377, and 0x1B gives \033.
            if (length == 1 && !IsControl(c)) {
                shown += static_cast<char>(c);
            } else {
                const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                      static_cast<char>('0' + (c & 7))};
                shown.append(octal, sizeof octal);
            }
        }
    }
    return shown + "'";
}

std::string FormatFailure(const Failure& failure)
{
    // Both tables are indexed by Side (None, Input, Output). A standard stream with Side::None is
    // shown as "-".
    static constexpr const char* kSides[] = {"", "input", "output"};
    static constexpr const char* kStreams[] = {"-", "standard input", "standard output"};
    std::string text = failure.path == kStandardStream ? kStreams[static_cast<int>(failure.side)] : ShownName(failure.path);
    text.append(": ").append(failure.message);
    std::string detail = kSides[static_cast<int>(failure.side)];
    if (!failure.reason.empty())
        detail.append(detail.empty() ? "" : ": ").append(failure.reason);
    if (!detail.empty())
        text.append(" (").append(detail).append(")");
    return Line(text);
}

void Tell(std::ostream& err, std::string_view text)
{
    WriteWhole(err, Line(text));
}

ExitStatus TellFailure(std::ostream& err, const Failure& failure)
{
    WriteWhole(err, FormatFailure(failure));
    return ExitStatus::Failure;
}

ExitStatus TellUsage(std::ostream& err, std::string_view problem)
{
    std::string text(problem);
    Tell(err, text.append(kUsageHint));
    return ExitStatus::WrongUsage;
}

ExitStatus PrintAll(std::ostream& out, std::ostream& err, std::string_view text)
{
    // A text longer than the stream's buffer is partly written while it is put out: the reason
    // of a write that failed then is the one told.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The write's errno is captured at once, because flush runs later and may set its own.
    const int earlier = out ? 0 : errno;
    errno = 0;
    out.flush();
    if (out)
        return ExitStatus::Success;
    // If neither step set errno, EIO is told, so the failure line always carries a reason.
    const int error = earlier != 0 ? earlier : errno != 0 ? errno : EIO;
    return TellFailure(err, {kStandardStream, kCannotWrite, Side::Output, SystemReason(error)});
}

CBatchReport::CBatchReport(std::ostream& err, std::size_t total, bool showProgress)
    : m_err(err), m_nTotal(total), m_bProgress(showProgress), m_start(std::chrono::steady_clock::now())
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
    // The line is formatted before the lock is taken, so the lock covers only the writing.
    const std::string line = FormatFailure(failure);
    const std::lock_guard lock(m_mutex);
    // The progress line is erased first; otherwise the failure text would land on the end of it.
    ClearProgress();
    WriteWhole(m_err, line);
    ++m_nFailed;
    ++m_nDone;
    ShowProgress();
}

void CBatchReport::Finish()
{
    const std::lock_guard lock(m_mutex);
    ClearProgress();
    char text[128];
    // With a single file, its failure line already says enough. When there are failures among
    // several files, the count replaces the time line.
    if (m_nFailed > 0 && m_nTotal > 1) {
        std::snprintf(text, sizeof text, "%zu of %zu files failed", m_nFailed, m_nTotal);
        Tell(m_err, text);
    } else if (m_bProgress) {
        std::snprintf(text, sizeof text, "%zu files done in %.1f s", m_nTotal, Seconds(std::chrono::steady_clock::now() - m_start));
        Tell(m_err, text);
    }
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
    // Redraws are skipped within 100 ms of the last one. The first redraw and the final one (all
    // files done) are always drawn.
    if (m_nDone < m_nTotal && m_bLineShown && now - m_lastShown < std::chrono::milliseconds(100))
        return;
    m_lastShown = now;
    const double elapsed = Seconds(now - m_start);
    // Both callers increment m_nDone before calling here, so the divisor is at least 1. For
    // example, 4 of 10 files done in 2.0 s gives 0.5 s per file times 6 remaining, or about 3 s
    // left.
    const double left = elapsed / static_cast<double>(m_nDone) * static_cast<double>(m_nTotal - m_nDone);
    // Carriage return and erase-line keep it to one line that rewrites itself.
    char text[256];
    std::snprintf(text, sizeof text, "\r\033[K%s%zu of %zu files, %.1f s, about %.0f s left", kLineStart, m_nDone, m_nTotal, elapsed,
                  left);
    WriteWhole(m_err, text);
    m_bLineShown = true;
}

void CBatchReport::ClearProgress()
{
    // Erases only a line that was actually drawn, so no stray escape sequence reaches a terminal
    // that shows no progress.
    if (m_bLineShown)
        WriteWhole(m_err, "\r\033[K");
    m_bLineShown = false;
}
