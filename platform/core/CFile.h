#pragma once
// The platform's binary file class over POSIX descriptors. Errors are values: Open and Close
// return FALSE, Read returns the bytes it got and records an error the system reported.
//
// Every open is exclusive: an flock held while the file is open stands for the platform's
// "no sharing", so a file that another CFile holds cannot be opened.
//
// modeCreate | modeWrite never truncates the file in place. It writes a new file beside the
// target and Close renames it over the target once every byte is on disk, so a failed or
// abandoned write leaves an existing file exactly as it was.

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

#include <string>

class CFile
{
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile();  // an open file is closed; a write not yet committed by Close is discarded
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens an existing regular file for reading, or a file for writing with modeCreate.
    BOOL Open(LPCTSTR path, UINT openFlags);
    // Reads up to count bytes; fewer only at the end of the file or on an error (HasError).
    UINT Read(void* buffer, UINT count);
    // Writes all count bytes or records an error.
    void Write(const void* buffer, UINT count);
    // Returns the new position, or -1 when the system refuses.
    LONGLONG Seek(LONGLONG offset, UINT from);
    // Size of the open file in bytes, or -1.
    LONGLONG GetLength() const;
    // Reading: releases the file. Writing: commits the new file over the target; FALSE when
    // any write failed or the commit did, and then the target is as it was.
    BOOL Close();

    bool IsOpen() const { return m_fd >= 0; }
    bool HasError() const { return m_bError; }
    // The errno of the last system call of this object that failed; 0 when none did.
    int GetSystemError() const { return m_nSystemError; }

private:
    void Discard();

    int m_fd = -1;
    int m_targetFd = -1;     // writing over an existing file: held and locked until the commit
    bool m_bWriting = false;
    bool m_bError = false;
    int m_nSystemError = 0;
    unsigned m_mode = 0;     // permission bits the committed file gets
    std::string m_target;    // writing: the path the new file replaces
    std::string m_temp;      // writing: the new file until the commit
};
