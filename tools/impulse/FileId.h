#pragma once
// Which file a path leads to, after links: what tells an output that is an input under
// another name (a symbolic or hard link) from a file of its own.

#include <compare>
#include <optional>
#include <string>
#include <sys/stat.h>

struct FileId
{
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

// None when nothing is there.
inline std::optional<FileId> IdOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}
