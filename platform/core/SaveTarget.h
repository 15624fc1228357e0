#pragma once
// Where a save goes: the folder that holds the file, held open, and the file's name in it.
//
// The path is walked one name at a time from a held folder (openat with O_NOFOLLOW), and every
// link met is read and followed by this walk, never by a path lookup that could be redirected
// between a check and a use. A link in a sticky, world-writable folder (such as /tmp) is
// followed only where the kernel's protected-symlinks rule would follow it, whatever that
// setting is on this machine: when the link's owner is the follower or the folder's owner.
// A link whose file is missing leads to the missing name, so a save creates the file it names.

#include "platform/core/UniqueFd.h"

#include <string>
#include <utility>
#include <sys/stat.h>

class SaveTarget
{
public:
    // 0, or the reason as an errno value: EACCES for a link the rule above refuses, ELOOP for
    // too many links, EISDIR for a folder, and what the system said for the rest.
    int Resolve(const std::string& path);

    int Folder() const { return m_folder.Get(); }  // O_PATH descriptor of the folder
    UniqueFd TakeFolder() { return std::move(m_folder); }
    const std::string& Name() const { return m_name; }
    bool Exists() const { return m_exists; }
    const struct stat& FileStatus() const { return m_fileStatus; }  // when it exists; never a link

private:
    int Found(UniqueFd folder, const std::string& name, const struct stat* file);

    UniqueFd m_folder;
    std::string m_name;
    bool m_exists = false;
    struct stat m_fileStatus {};
};
