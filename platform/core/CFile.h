#pragma once
// The platform's binary file class over POSIX descriptors. Errors are values: Open and Close
// return FALSE, Read returns the bytes it got and records an error the system reported, and
// GetSystemError tells the system's reason for the last failure.
//
// Names are bytes: the path's UTF-16 text goes out through CString::ToBytes, so any name the
// system gave comes back to the same file; a text that stands for no bytes is refused.
//
// Sharing: readers hold a shared flock, so they never refuse each other; a save holds an
// exclusive one on the file it replaces, so a save and anyone holding the file refuse each
// other. Where the file system has no locks (flock fails with ENOLCK, EOPNOTSUPP, ENOSYS),
// files open without one.
//
// modeCreate | modeWrite never empties the file before the new data is complete. Two ways:
//
// - Replacing (the usual way): the new data goes into a new file in the target's folder,
//   unnamed (O_TMPFILE) where the file system allows it, otherwise a hidden sibling created
//   for the owner alone and removed again when a signal ends the process (SiblingCleanup).
//   Before a byte is written it gets the target's owner, group, extended attributes (ACLs
//   among them) and mode, so it is never readable by anyone the target keeps out. Close syncs
//   it, renames it over the target and syncs the folder; a failure leaves the target exactly
//   as it was. A link is saved through: the file it names is replaced (or created, when
//   missing) and the link is kept. A new file gets what the folder and the umask give any new
//   file.
//
// - In place, where a new file could not be the same file: the target has more than one hard
//   link, its owner, group or an attribute cannot be given to a new file, or its folder cannot
//   be written to while the file can. Each Write first reserves the space it will fill
//   (fallocate; where the file system cannot, the part beyond the old end is written first),
//   so a full disk or a quota refuses before a byte of the old file changes, and Close cuts the
//   file to the new length and syncs it. What this way cannot promise: a crash, a kill or an
//   I/O error in the middle of the write leaves a file that is part new, part old; a
//   copy-on-write file system can still run out of space while overwriting; and readers on a
//   file system without locks can see the file while it changes.

#include "platform/core/CString.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/WinTypes.h"

#include <string>
#include <sys/types.h>

class CFile
{
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0 };

    CFile() = default;
    // An open file is closed; a replacing write not yet committed by Close is discarded (an
    // in-place one keeps what it wrote).
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens an existing regular file for reading, or a file for writing with modeCreate.
    BOOL Open(LPCTSTR path, UINT openFlags);
    // Reads up to count bytes; fewer only at the end of the file or on an error (HasError).
    UINT Read(void* buffer, UINT count);
    // Writes all count bytes or records an error.
    void Write(const void* buffer, UINT count);
    // Moves to `offset` from the beginning (the one origin the programs use); returns the new
    // position, or -1 when the system refuses.
    LONGLONG Seek(LONGLONG offset, UINT from);
    // Size of the open file in bytes, or -1.
    LONGLONG GetLength() const;
    // Reading: releases the file. Writing: commits the new data; FALSE when any write failed
    // or the commit did, and then, when replacing, the target is as it was.
    BOOL Close();

    bool IsOpen() const { return m_fd.IsOpen(); }
    bool HasError() const { return m_bError; }
    // The errno value behind the last failure of Open, Read, Write, Seek or Close; 0 when none
    // since the last Open. Refusals of our own carry the nearest system meaning: EISDIR for a
    // folder, EINVAL for another kind of file that is not a regular one (device, FIFO, socket)
    // or for open flags or a seek origin we do not serve, EACCES for a link the protected-links
    // rule refuses, EWOULDBLOCK for a file held by another opener, EILSEQ for a name that
    // stands for no bytes, EBADF for a call on a file not open for it, EINTR for a save begun
    // while a signal is ending the process.
    int GetSystemError() const { return m_nSystemError; }

private:
    enum class Saving { no, replacing, inPlace };

    bool Fail(int error);
    BOOL OpenForReading(const std::string& path);
    BOOL OpenForSaving(const std::string& path);
    int CreateNewFile(mode_t mode);
    int StartReplacement(int targetFd, const struct stat& target);
    bool WriteInPlace(const char* data, UINT count);
    int NameNewFile();
    BOOL CommitReplacement();
    BOOL CommitInPlace();
    void DropNewFile();
    void Discard();

    UniqueFd m_fd;           // reading: the file; replacing: the new file; in place: the target
    UniqueFd m_targetFd;     // replacing an existing file: held and locked until the commit
    UniqueFd m_folderFd;     // saving: the target's folder (O_PATH)
    Saving m_saving = Saving::no;
    std::string m_name;      // saving: the target's name in its folder
    std::string m_sibling;   // replacing: the new file's name while it has one
    int m_cleanupSlot = -1;  // replacing: the sibling's registration for removal on a signal
    mode_t m_mode = 0;       // replacing an existing file: its mode, given again at the commit
    off_t m_end = 0;         // in place: the end of the data written
    bool m_bError = false;
    int m_nSystemError = 0;
};
