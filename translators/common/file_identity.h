#pragma once
/// The identity of the file a stream reads: what tells a file we have read before from one that
/// merely has its path, or that changed since.

#include <support/DataIO.h>

#include <ctime>
#include <sys/types.h>

/// Device, inode, size and modification time of a file, and where in it the stream started. Two equal
/// identities read the same bytes as long as nobody writes the file without touching its time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    off_t start = 0;

    bool operator==(const FileIdentity& other) const;
    /// The same file, changed or not.
    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

/// The identity of the file source reads, from start on (for a volume set, the set's); false when
/// source is not a file (a stream in memory, a pipe), which then never shares anything between
/// requests.
bool file_identity(BPositionIO* source, off_t start, FileIdentity* identity);
