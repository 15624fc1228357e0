#include "platform/core/FileIdentity.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool ListAttributes(int fd, std::string& names)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP;  // no attributes on this file system
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

bool GetAttribute(int fd, const char* name, std::string& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The names of a list as flistxattr gives it: each ends with a zero byte.
template <class Visit>
bool ForEachName(const std::string& names, Visit visit)
{
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        if (!visit(names.c_str() + at))
            return false;
    }
    return true;
}

bool Listed(const std::string& names, std::string_view name)
{
    return !ForEachName(names, [name](const char* listed) { return name != listed; });
}

}  // namespace

bool CopyFileIdentity(int target, int created, const struct stat& status)
{
    struct stat now {};
    if (::fstat(created, &now) != 0)
        return false;
    if ((now.st_uid != status.st_uid || now.st_gid != status.st_gid) && ::fchown(created, status.st_uid, status.st_gid) != 0)
        return false;
    std::string names, value, present;
    if (!ListAttributes(target, names) || !ListAttributes(created, present))
        return false;
    const bool copied = ForEachName(names, [&](const char* name) {
        if (!GetAttribute(target, name, value))
            return errno == ENODATA;  // removed since the list was read
        std::string current;
        if (GetAttribute(created, name, current) && current == value)
            return true;  // given already (by the folder's defaults or the security module)
        return ::fsetxattr(created, name, value.data(), value.size(), 0) == 0;
    });
    if (!copied)
        return false;
    // An access ACL the new file took from the folder's default ACL, where the target has none.
    static constexpr const char* kAccessAcl = "system.posix_acl_access";
    if (Listed(present, kAccessAcl) && !Listed(names, kAccessAcl) && ::fremovexattr(created, kAccessAcl) != 0 && errno != ENODATA)
        return false;
    return ::fchmod(created, status.st_mode & 07777) == 0;
}
