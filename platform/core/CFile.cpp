#include "platform/core/CFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool LockExclusive(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A link is followed, so that saving through it replaces the file it names, not the link.
std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// Creates a new, empty file beside target. The mode 0666 lets the umask decide, as for any
// newly created file.
int CreateSibling(const std::string& target, std::string& tempPath)
{
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long tag = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
    for (int attempt = 0; attempt < 100; ++attempt, tag = tag * 6364136223846793005UL + 1442695040888963407UL) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08lx", (tag >> 24) & 0xFFFFFFFFUL);
        tempPath = folder + "." + name + suffix + ".part";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

CFile::~CFile()
{
    if (m_bWriting)
        Discard();
    CloseFd(m_fd);
}

BOOL CFile::Open(LPCTSTR path, UINT openFlags)
{
    if (IsOpen() || path == nullptr || *path == 0)
        return FALSE;
    const std::string utf8 = CString(path).ToUtf8();
    m_bError = false;
    m_nSystemError = 0;
    errno = 0;  // a refusal below that no system call made leaves no error behind

    if ((openFlags & (modeWrite | modeCreate)) == 0) {
        // Non-blocking open, so that a FIFO cannot stall us before it is refused below.
        m_fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0) {
            m_nSystemError = errno;
            return FALSE;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || !LockExclusive(m_fd)) {
            m_nSystemError = errno;
            CloseFd(m_fd);
            return FALSE;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return TRUE;
    }

    if ((openFlags & (modeWrite | modeCreate)) != (modeWrite | modeCreate))
        return FALSE;  // the programs only ever create files for writing

    m_target = ResolveTarget(utf8);
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        // The existing file must be ours to write and not held by anyone else.
        if (!S_ISREG(st.st_mode))
            return FALSE;
        m_targetFd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_targetFd < 0 || !LockExclusive(m_targetFd)) {
            m_nSystemError = errno;
            CloseFd(m_targetFd);
            return FALSE;
        }
        m_mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        m_nSystemError = errno;
        return FALSE;
    }
    m_fd = CreateSibling(m_target, m_temp);
    if (m_fd < 0) {
        m_nSystemError = errno;
        CloseFd(m_targetFd);
        return FALSE;
    }
    if (m_targetFd < 0) {
        struct stat created {};
        m_mode = ::fstat(m_fd, &created) == 0 ? created.st_mode & 07777 : 0644;
    }
    m_bWriting = true;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (!IsOpen() || m_bWriting) {
        m_bError = true;
        return 0;
    }
    auto* out = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        const ssize_t got = ::read(m_fd, out + total, count - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_nSystemError = errno;
            m_bError = true;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<UINT>(got);
    }
    return total;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (!IsOpen() || !m_bWriting) {
        m_bError = true;
        return;
    }
    const auto* in = static_cast<const char*>(buffer);
    UINT total = 0;
    while (total < count && !m_bError) {
        const ssize_t put = ::write(m_fd, in + total, count - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            m_nSystemError = errno;
        if (put <= 0)
            m_bError = true;
        else
            total += static_cast<UINT>(put);
    }
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!IsOpen() || from > end)
        return -1;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), kWhence[from]);
    return pos < 0 ? -1 : static_cast<LONGLONG>(pos);
}

LONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (!IsOpen() || ::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<LONGLONG>(st.st_size);
}

BOOL CFile::Close()
{
    if (!IsOpen())
        return FALSE;
    if (!m_bWriting) {
        CloseFd(m_fd);
        return !m_bError;
    }
    bool ok = !m_bError && ::fchmod(m_fd, m_mode) == 0 && ::fsync(m_fd) == 0;
    if (!ok && !m_bError)
        m_nSystemError = errno;
    if (::close(m_fd) != 0 && ok) {
        m_nSystemError = errno;
        ok = false;
    }
    m_fd = -1;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        m_nSystemError = errno;
        ok = false;
    }
    if (!ok)
        Discard();
    m_bWriting = false;
    CloseFd(m_targetFd);
    m_temp.clear();
    m_target.clear();
    return ok ? TRUE : FALSE;
}

void CFile::Discard()
{
    CloseFd(m_fd);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    CloseFd(m_targetFd);
    m_bWriting = false;
    m_temp.clear();
}
