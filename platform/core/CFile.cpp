#include "platform/core/CFile.h"

#include "platform/core/FileIdentity.h"
#include "platform/core/SaveTarget.h"
#include "platform/core/SiblingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 when the lock is held or the file system has none; otherwise the reason (EWOULDBLOCK:
// another opener holds the file).
int LockFile(int fd, int operation)
{
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
            return 0;
        return errno;
    }
    return 0;
}

// Writes all count bytes at the offset; false with errno set otherwise.
bool WriteAt(int fd, const char* data, std::size_t count, off_t at)
{
    while (count > 0) {
        const ssize_t put = ::pwrite(fd, data, count, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        count -= static_cast<std::size_t>(put);
        at += put;
    }
    return true;
}

constexpr int kWriteInPlace = -1;

}  // namespace

CFile::~CFile()
{
    if (m_saving != Saving::no)
        Discard();
}

bool CFile::Fail(int error)
{
    m_nSystemError = error != 0 ? error : EIO;
    return false;
}

BOOL CFile::Open(LPCTSTR path, UINT openFlags)
{
    if (IsOpen())
        return Fail(EBUSY);
    m_bError = false;
    m_nSystemError = 0;
    std::string bytes;
    if (path == nullptr || *path == 0)
        return Fail(ENOENT);
    if (!CString(path).ToBytes(bytes))
        return Fail(EILSEQ);
    if ((openFlags & (modeWrite | modeCreate)) == 0)
        return OpenForReading(bytes);
    if ((openFlags & (modeWrite | modeCreate)) != (modeWrite | modeCreate))
        return Fail(EINVAL);  // the programs only ever create files for writing
    return OpenForSaving(bytes);
}

BOOL CFile::OpenForReading(const std::string& path)
{
    // Non-blocking open, so that a FIFO cannot stall us before it is refused below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsOpen())
        return Fail(errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return Fail(errno);
    if (!S_ISREG(st.st_mode))
        return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (const int error = LockFile(fd.Get(), LOCK_SH))
        return Fail(error);
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    m_fd = std::move(fd);
    return TRUE;
}

BOOL CFile::OpenForSaving(const std::string& path)
{
    // The walk and the open below use the same folder descriptor; a name that changed between
    // them (now a link, gone, another file) is walked again.
    SaveTarget target;
    UniqueFd targetFd;
    struct stat status {};
    for (int attempt = 0;; ++attempt) {
        if (const int error = target.Resolve(path))
            return Fail(error);
        if (!target.Exists())
            break;
        if (!S_ISREG(target.FileStatus().st_mode))
            return Fail(EINVAL);
        targetFd.Reset(::openat(target.Folder(), target.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        int error = targetFd.IsOpen() ? EAGAIN : errno;
        if (targetFd.IsOpen() && ::fstat(targetFd.Get(), &status) == 0 && status.st_dev == target.FileStatus().st_dev &&
            status.st_ino == target.FileStatus().st_ino)
            break;
        targetFd.Reset();
        if ((error != ELOOP && error != ENOENT && error != EAGAIN) || attempt == 2)
            return Fail(error);
    }
    if (targetFd.IsOpen()) {
        if (const int error = LockFile(targetFd.Get(), LOCK_EX))
            return Fail(error);
        ::fcntl(targetFd.Get(), F_SETFL, ::fcntl(targetFd.Get(), F_GETFL) & ~O_NONBLOCK);
    }
    m_folderFd = target.TakeFolder();
    m_name = target.Name();
    m_saving = Saving::replacing;
    int result = targetFd.IsOpen() ? StartReplacement(targetFd.Get(), status) : CreateNewFile(0666);
    if (result == kWriteInPlace) {
        m_fd = std::move(targetFd);
        m_saving = Saving::inPlace;
        m_end = 0;
        return TRUE;
    }
    if (result != 0) {
        Discard();
        return Fail(result);
    }
    m_targetFd = std::move(targetFd);
    return TRUE;
}

// A file for the new data in the target's folder: unnamed where the file system can, else a
// hidden sibling registered for removal on a signal. 0 or the errno value.
int CFile::CreateNewFile(mode_t mode)
{
    m_fd.Reset(::openat(m_folderFd.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (m_fd.IsOpen())
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    return MakeSibling(m_folderFd.Get(), m_name, m_sibling, m_cleanupSlot, [&](const char* sibling) {
        m_fd.Reset(::openat(m_folderFd.Get(), sibling, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        return m_fd.IsOpen();
    });
}

// Replacing an existing file starts with a new file that already is the target in all but its
// data. kWriteInPlace where it cannot be: the folder is not ours to write, or something of the
// target's cannot be given to a new file; both also when the target has other hard links.
int CFile::StartReplacement(int targetFd, const struct stat& target)
{
    if (target.st_nlink > 1)
        return kWriteInPlace;
    // Created for the owner alone: nobody else can read a byte before the target's permissions
    // are on it.
    const int error = CreateNewFile(0600);
    if (error == EACCES || error == EPERM)
        return kWriteInPlace;
    if (error != 0)
        return error;
    if (!CopyFileIdentity(targetFd, m_fd.Get(), target)) {
        DropNewFile();
        return kWriteInPlace;
    }
    m_mode = target.st_mode & 07777;
    return 0;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (!IsOpen() || m_saving != Saving::no) {
        m_bError = true;
        Fail(EBADF);
        return 0;
    }
    auto* out = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        const ssize_t got = ::read(m_fd.Get(), out + total, count - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_bError = true;
            Fail(errno);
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
    if (!IsOpen() || m_saving == Saving::no) {
        m_bError = true;
        Fail(EBADF);
        return;
    }
    if (m_bError)
        return;
    const auto* in = static_cast<const char*>(buffer);
    if (m_saving == Saving::inPlace) {
        if (!WriteInPlace(in, count)) {
            m_bError = true;
            Fail(errno);
        }
        return;
    }
    UINT total = 0;
    while (total < count) {
        const ssize_t put = ::write(m_fd.Get(), in + total, count - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_bError = true;
            Fail(put == 0 ? EIO : errno);
            return;
        }
        total += static_cast<UINT>(put);
    }
}

// Reserves the space of the bytes about to be written before any old byte changes. Where the
// file system has no reservations, the bytes beyond the file's end go first: they overwrite
// nothing, and a failure there is undone by cutting the file back; the bytes over old data,
// whose space is taken already, follow. False with errno set.
bool CFile::WriteInPlace(const char* data, UINT count)
{
    const int fd = m_fd.Get();
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (at < 0 || ::fstat(fd, &st) != 0)
        return false;
    const off_t end = at + static_cast<off_t>(count);
    std::size_t first = count;  // the bytes from `at` on that are written after the reservation
    int rc = 0;
    while (count > 0 && (rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, count)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS)
            return false;
        if (end > st.st_size) {
            first = st.st_size > at ? static_cast<std::size_t>(st.st_size - at) : 0;
            if (!WriteAt(fd, data + first, count - first, at + static_cast<off_t>(first))) {
                const int error = errno;
                // Only an attempt: the write's error is the one to report. (GCC does not let
                // a cast to void drop the result glibc's fortified headers insist on.)
                std::ignore = ::ftruncate(fd, st.st_size);
                errno = error;
                return false;
            }
        }
    }
    if (!WriteAt(fd, data, first, at))
        return false;
    m_end = std::max(m_end, end);
    return ::lseek(fd, end, SEEK_SET) >= 0;
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    const off_t pos = !IsOpen() ? -1 : from != begin ? -1 : ::lseek(m_fd.Get(), static_cast<off_t>(offset), SEEK_SET);
    if (pos < 0)
        Fail(!IsOpen() ? EBADF : from != begin ? EINVAL : errno);
    return pos < 0 ? -1 : static_cast<LONGLONG>(pos);
}

LONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (!IsOpen() || ::fstat(m_fd.Get(), &st) != 0)
        return -1;
    return static_cast<LONGLONG>(st.st_size);
}

BOOL CFile::Close()
{
    if (!IsOpen())
        return Fail(EBADF);
    switch (m_saving) {
    case Saving::no:
        if (m_fd.Reset() != 0)
            return Fail(errno);
        return !m_bError;
    case Saving::replacing:
        return CommitReplacement();
    case Saving::inPlace:
        return CommitInPlace();
    }
    return FALSE;
}

// Gives the unnamed new file a hidden name beside the target, for the rename. 0 or errno.
int CFile::NameNewFile()
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd.Get());
    return MakeSibling(m_folderFd.Get(), m_name, m_sibling, m_cleanupSlot, [&](const char* sibling) {
        if (::linkat(AT_FDCWD, self, m_folderFd.Get(), sibling, AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, the direct form, which needs privilege.
        return errno == ENOENT && ::linkat(m_fd.Get(), "", m_folderFd.Get(), sibling, AT_EMPTY_PATH) == 0;
    });
}

BOOL CFile::CommitReplacement()
{
    int error = 0;
    const int fd = m_fd.Get();
    if (m_bError)
        error = m_nSystemError;
    // Writing by someone other than root clears set-user-ID and set-group-ID bits.
    else if (m_targetFd.IsOpen() && ::fchmod(fd, m_mode) != 0)
        error = errno;
    else if (::fsync(fd) != 0)
        error = errno;
    else if (m_sibling.empty())
        error = NameNewFile();
    if (m_fd.Reset() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(m_folderFd.Get(), m_sibling.c_str(), m_folderFd.Get(), m_name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        m_bError = true;
        Discard();
        return Fail(error);
    }
    m_sibling.clear();
    SiblingCleanup::Remove(m_cleanupSlot);
    m_cleanupSlot = -1;
    // The new name lives in the folder: without this a power cut can bring the old one back.
    // A folder we may not read cannot be opened for it.
    UniqueFd folder(::openat(m_folderFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen() && ::fsync(folder.Get()) != 0 && errno != EINVAL)
        error = errno;
    Discard();
    return error == 0 ? TRUE : Fail(error);
}

BOOL CFile::CommitInPlace()
{
    int error = m_bError ? m_nSystemError : 0;
    if (error == 0 && ::ftruncate(m_fd.Get(), m_end) != 0)
        error = errno;
    if (error == 0 && ::fsync(m_fd.Get()) != 0)
        error = errno;
    if (m_fd.Reset() != 0 && error == 0)
        error = errno;
    Discard();
    if (error != 0) {
        m_bError = true;
        return Fail(error);
    }
    return TRUE;
}

void CFile::DropNewFile()
{
    m_fd.Reset();
    if (!m_sibling.empty())
        ::unlinkat(m_folderFd.Get(), m_sibling.c_str(), 0);
    SiblingCleanup::Remove(m_cleanupSlot);
    m_cleanupSlot = -1;
    m_sibling.clear();
}

void CFile::Discard()
{
    DropNewFile();
    m_targetFd.Reset();
    m_folderFd.Reset();
    m_name.clear();
    m_saving = Saving::no;
}
