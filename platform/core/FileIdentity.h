#pragma once
// A new file made to replace a target takes the target's identity: owner, group, extended
// attributes (ACLs and security labels among them) and mode.

#include <sys/stat.h>

// Gives `created` the identity of `target` (open files; `status` is the target's fstat). False
// (errno set) when any part cannot be given: the new file would then not be the same file.
bool CopyFileIdentity(int target, int created, const struct stat& status);
