#pragma once
// An input read only as far as it is needed. Open never blocks and refuses at once what is not a
// regular file, naming what it is (a FIFO, a device, a socket, a folder); "-" is standard input,
// which may be any stream. Reading goes forward only.

#include "platform/core/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CInputFile
{
public:
    // 0, or the reason as an errno value; `kind` then tells what the file is instead of a regular
    // one (empty for a reason of the system's own). `fifos` lets a named FIFO through too (a list
    // from a pipe); it is opened without waiting for a writer, and ends at once when it has none.
    int Open(const std::string& path, std::string& kind, bool fifos = false);

    // Fills `data` with up to `size` bytes; fewer only at the end. 0 or the system's errno value.
    int Read(std::uint8_t* data, std::size_t size, std::size_t& got);
    // Passes over `count` bytes; fewer only at the end (`skipped` says how many).
    int Skip(std::uint64_t count, std::uint64_t& skipped);

    std::uint64_t Position() const { return m_nPosition; }
    // A regular file's size when it was opened; none for a stream.
    std::optional<std::uint64_t> RegularSize() const
    {
        return m_bRegular ? std::optional<std::uint64_t>(m_nSize) : std::nullopt;
    }

private:
    UniqueFd m_own;
    int m_fd = -1;
    bool m_bRegular = false;
    std::uint64_t m_nSize = 0;  // a regular file's size when opened
    std::uint64_t m_nPosition = 0;
};
