/*
 * Answers the count, length and bounded-copy queries on a drop handle's paths.
 */
#include "platform/ui/ShellApi.h"

#include <algorithm>

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch)
{
    if (!hDrop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->files.size());
    if (iFile >= hDrop->files.size())
        return 0;
    const std::u16string& path = hDrop->files[iFile].Str();
    if (!lpszFile)
        return static_cast<UINT>(path.size());
    // A zero-size buffer gets nothing written.
    if (cch == 0)
        return 0;
    // Example: a 10-character path with cch 5 copies 4 characters and a null, and returns 4.
    const std::size_t count = std::min<std::size_t>(path.size(), cch - 1);
    std::copy_n(path.begin(), count, lpszFile);
    lpszFile[count] = u'\0';
    return static_cast<UINT>(count);
}
