#include "platform/core/SaveTarget.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit

// Puts the names of path in front of those still to walk, in order; empty names are dropped.
void PushNames(std::deque<std::string>& names, const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

bool MayFollow(const struct stat& folder, const struct stat& link)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

int ReadLink(int linkFd, std::string& target)
{
    char buffer[PATH_MAX];
    const ssize_t got = ::readlinkat(linkFd, "", buffer, sizeof buffer);
    if (got < 0)
        return errno;
    if (static_cast<std::size_t>(got) == sizeof buffer)
        return ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(got));
    return target.empty() ? ENOENT : 0;
}

int OpenFolder(UniqueFd& folder, struct stat& status, const char* path)
{
    folder.Reset(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() && ::fstat(folder.Get(), &status) == 0 ? 0 : errno;
}

}  // namespace

int SaveTarget::Resolve(const std::string& path)
{
    m_exists = false;
    m_name.clear();
    m_folder.Reset();
    if (path.empty())
        return ENOENT;
    std::deque<std::string> names;
    PushNames(names, path);
    bool mustBeFolder = path.back() == '/';
    UniqueFd folder;
    struct stat folderStatus {};
    if (const int error = OpenFolder(folder, folderStatus, path[0] == '/' ? "/" : "."))
        return error;

    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        UniqueFd next(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsOpen()) {
            if (errno != ENOENT || !last || mustBeFolder)
                return errno;
            return Found(std::move(folder), name, nullptr);  // the save creates it
        }
        struct stat status {};
        if (::fstat(next.Get(), &status) != 0)
            return errno;
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks)
                return ELOOP;
            if (!MayFollow(folderStatus, status))
                return EACCES;
            std::string target;
            if (const int error = ReadLink(next.Get(), target))
                return error;
            PushNames(names, target);
            mustBeFolder = mustBeFolder || (last && target.back() == '/');
            if (target[0] == '/') {
                if (const int error = OpenFolder(folder, folderStatus, "/"))
                    return error;
            }
            continue;
        }
        if (last) {
            if (S_ISDIR(status.st_mode))
                return EISDIR;
            if (mustBeFolder)
                return ENOTDIR;
            return Found(std::move(folder), name, &status);
        }
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
        folder = std::move(next);
        folderStatus = status;
    }
    return EISDIR;  // a path of no names: "/"
}

int SaveTarget::Found(UniqueFd folder, const std::string& name, const struct stat* file)
{
    m_folder = std::move(folder);
    m_name = name;
    m_exists = file != nullptr;
    if (file != nullptr)
        m_fileStatus = *file;
    return 0;
}
