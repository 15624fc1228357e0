#pragma once
// The inputs named by --from-list: one path a line, or NUL-separated (-0), as find -print0
// writes them. The list is read in pieces as it comes, from a regular file, a pipe or standard
// input, and what it may cost is bounded: a list that cannot be one (longer than 1 GiB, or a
// line longer than any path) is refused whole, at once.

#include "tools/impulse/BatchReport.h"

#include <optional>
#include <string>
#include <vector>

struct ListEntry
{
    std::string path;
    std::optional<Failure> refusal;  // an entry that names no file (a NUL inside a line)
};

// Appends the list's entries (empty ones skipped; "-" is the file of that name). False, with
// `failure` saying why, when the list cannot be read or is no list of paths.
bool ReadFileList(const std::string& listPath, bool nulSeparated, std::vector<ListEntry>& entries, Failure& failure);
