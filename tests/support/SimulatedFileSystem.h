#pragma once
// Answers of file systems this machine may not have, given to the code under test through the
// system calls it makes. Linked into a test program, the two functions behind this replace the
// C library's flock and openat for the whole program; with the defaults they pass every call
// straight to the kernel.

struct SimulatedFileSystem
{
    // Nonzero: every flock fails with this errno (ENOLCK: NFS without a lock service).
    static int lockError;
    // False: opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on file systems
    // without unnamed files.
    static bool unnamedFiles;
    // The permission bits of every file created through openat so far, or-ed together.
    static unsigned createdModes;
    // When set: called after each openat with O_CREAT that succeeded (a file made by name),
    // on the thread that made it, before openat returns.
    static void (*created)(const char* name);
};
