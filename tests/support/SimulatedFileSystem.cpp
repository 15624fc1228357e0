#include "tests/support/SimulatedFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

int SimulatedFileSystem::lockError = 0;
bool SimulatedFileSystem::unnamedFiles = true;
unsigned SimulatedFileSystem::createdModes = 0;
void (*SimulatedFileSystem::created)(const char*) = nullptr;

extern "C" int flock(int fd, int operation)
{
    if (SimulatedFileSystem::lockError != 0) {
        errno = SimulatedFileSystem::lockError;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, unsigned));
        va_end(args);
        // Saves may run on several threads at once.
        std::atomic_ref<unsigned>(SimulatedFileSystem::createdModes).fetch_or(mode & 07777);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && !SimulatedFileSystem::unnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && (flags & O_CREAT) != 0 && SimulatedFileSystem::created != nullptr) {
        const int error = errno;
        SimulatedFileSystem::created(path);
        errno = error;
    }
    return fd;
}
