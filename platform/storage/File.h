#pragma once
/// BFile: a node whose data can be read and written, as a BPositionIO.
///
/// Every read and write goes straight to the file descriptor (pread, pwrite, read, write), one system
/// call per request; callers that read small pieces add their own buffering. An unset BFile answers
/// every read, write and seek with B_NO_INIT.
///
/// Open modes: the access (B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE) plus B_CREATE_FILE (create when
/// missing), B_FAIL_IF_EXISTS (with B_CREATE_FILE: B_FILE_EXISTS when something, even a dangling link,
/// is there), B_ERASE_FILE (empty the file) and B_OPEN_AT_END (start at the end; later Seek and
/// WriteAt still place data anywhere).
///
/// Links: set from a BDirectory plus a path, every component is opened with O_NOFOLLOW, so a link is
/// refused (B_LINK_LIMIT), never followed or created through; that is the form (with
/// BDirectory::CreateFile) for writing inside a tree that must not be led outside. Set from a path,
/// an entry_ref or a BEntry, a final link is followed as on the platform (a BEntry's link is opened
/// through the entry's folder descriptor), so that, say, a settings file kept as a link still opens.
/// A folder opens read-only (IsDirectory answers true); its reads fail.

#include <storage/Node.h>
#include <support/DataIO.h>

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    BFile(const BFile& file);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const char* path, uint32 openMode);
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    ~BFile() override;

    BFile& operator=(const BFile& file);

    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);

    bool IsReadable() const;
    bool IsWritable() const;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    /// seekMode SEEK_SET, SEEK_CUR or SEEK_END; the new position or an error.
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    static status_t FlagsFor(uint32 openMode, int* flags);
    void AfterOpen(uint32 openMode);
};
