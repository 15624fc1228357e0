#pragma once
// An owned file descriptor: closed when replaced or destroyed.

#include <unistd.h>

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held; returns what close said (0 when nothing was open).
    int Reset(int fd = -1)
    {
        const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = fd;
        return rc;
    }

private:
    int m_fd = -1;
};
