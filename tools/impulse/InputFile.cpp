#include "tools/impulse/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a file that is neither regular nor a folder is, in words.
const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// 0 when the status is a regular file's; otherwise the reason, with `kind` for what it is.
int RegularOnly(const struct stat& st, std::string& kind, bool fifos)
{
    if (S_ISREG(st.st_mode) || (fifos && S_ISFIFO(st.st_mode)))
        return 0;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    kind = std::string(KindOf(st.st_mode)) + ", not a regular file";
    return EINVAL;
}

}  // namespace

int CInputFile::Open(const std::string& path, std::string& kind, bool fifos)
{
    kind.clear();
    struct stat st {};
    if (path == "-") {
        m_fd = STDIN_FILENO;
        if (::fstat(m_fd, &st) != 0)
            return errno;
        if (S_ISDIR(st.st_mode))
            return EISDIR;
    } else {
        // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
        // can act on it.
        if (::stat(path.c_str(), &st) != 0)
            return errno;
        if (const int refused = RegularOnly(st, kind, fifos))
            return refused;
        m_own.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!m_own.IsOpen())
            return errno;
        m_fd = m_own.Get();
        // The name may lead elsewhere by now.
        if (::fstat(m_fd, &st) != 0)
            return errno;
        if (const int refused = RegularOnly(st, kind, fifos))
            return refused;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    m_bRegular = S_ISREG(st.st_mode);
    m_nSize = m_bRegular ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

int CInputFile::Read(std::uint8_t* data, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(m_fd, data + got, std::min<std::size_t>(size - got, std::size_t{1} << 30));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        m_nPosition += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int CInputFile::Skip(std::uint64_t count, std::uint64_t& skipped)
{
    skipped = 0;
    if (m_bRegular) {
        // A regular file's data is passed over without reading it, as far as the file goes.
        const std::uint64_t left = m_nSize > m_nPosition ? m_nSize - m_nPosition : 0;
        skipped = std::min(count, left);
        const auto to = static_cast<off_t>(m_nPosition + skipped);
        if (::lseek(m_fd, to, SEEK_SET) != to)
            return errno;
        m_nPosition += skipped;
        return 0;
    }
    std::uint8_t block[1 << 16];
    while (skipped < count) {
        std::size_t got = 0;
        if (const int error = Read(block, static_cast<std::size_t>(std::min<std::uint64_t>(count - skipped, sizeof block)), got))
            return error;
        if (got == 0)
            break;
        skipped += got;
    }
    return 0;
}
