/*
 * Reads a list of paths as a stream of 64 KiB blocks and splits each block at the separator. A
 * name cut by a block boundary is joined in `entry` across reads. `finish` turns each completed
 * name into a ListEntry, with a per-entry refusal when a newline list holds a NUL. The whole list
 * fails at once on a read error, on passing 1 GiB, or on a name of PATH_MAX bytes or more.
 */
#include "tools/impulse/FileList.h"

#include "tools/impulse/InputFile.h"
#include "tools/impulse/Messages.h"
#include "tools/impulse/PathNames.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kMaxListBytes = std::uint64_t{1} << 30;

}  // namespace

bool ReadFileList(const std::string& listPath, bool nulSeparated, std::vector<ListEntry>& entries, Failure& failure)
{
    auto refuse = [&](std::string reason) {
        failure = {listPath, kCannotReadList, Side::Input, std::move(reason)};
        return false;
    };
    CInputFile input;
    std::string kind;
    if (const int error = input.Open(listPath, kind, true))
        return refuse(kind.empty() ? SystemReason(error) : kind);

    const char separator = nulSeparated ? '\0' : '\n';
    std::string entry;
    std::uint64_t line = 1;
    bool holdsNul = false;
    auto finish = [&] {
        if (holdsNul) {
            entries.push_back({"", Failure{listPath, kListHoldsNul, Side::Input,
                                           "line " + std::to_string(line) + "; a list that find -print0 wrote needs -0"}});
        } else if (!entry.empty()) {
            entries.push_back({entry == kStandardStream ? "./-" : entry, std::nullopt});
        }
        entry.clear();
        holdsNul = false;
        // Counts empty lines too, so the numbers in refusals match the file's own lines.
        ++line;
    };
    char block[1 << 16];
    for (;;) {
        std::size_t got = 0;
        if (const int error = input.Read(reinterpret_cast<std::uint8_t*>(block), sizeof block, got))
            return refuse(SystemReason(error));
        if (got == 0)
            break;
        // Checked after each block, so at most one block past 1 GiB is ever read.
        if (input.Position() > kMaxListBytes)
            return refuse("longer than 1 GiB");
        for (std::size_t i = 0; i < got;) {
            const void* end = std::memchr(block + i, separator, got - i);
            // `stop` is the separator's offset in `block`, or `got` when this block holds none.
            const std::size_t stop = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - block) : got;
            // The flag stays set until `finish`, so a NUL in an earlier block of the same line
            // still counts.
            holdsNul = holdsNul || (!nulSeparated && std::memchr(block + i, '\0', stop - i) != nullptr);
            entry.append(block + i, stop - i);
            // Checked as each piece is appended, so a name spread over many blocks is refused as
            // soon as it grows too long.
            if (entry.size() >= PATH_MAX)
                return refuse((nulSeparated ? "entry " : "line ") + std::to_string(line) + " is longer than any path");
            if (end == nullptr)
                break;
            finish();
            i = stop + 1;
        }
    }
    // A last name with no separator after it is still kept.
    if (!entry.empty() || holdsNul)
        finish();
    return true;
}
