#pragma once
/// BDirectory: an open folder (an O_DIRECTORY descriptor) that lists its entries and makes new ones.
///
/// Everything done relative to a BDirectory (BEntry(dir, path), BNode / BFile(dir, path), FindEntry,
/// Contains, CreateFile, CreateDirectory, GetStatFor, and Remove or Rename of an entry got from it)
/// runs through the *at() system calls on this descriptor, one path component at a time, with
/// O_NOFOLLOW / AT_SYMLINK_NOFOLLOW. A link planted inside the tree is therefore never followed,
/// and an absolute path or a ".." component is refused (B_BAD_VALUE): nothing outside the folder is
/// read, written or removed through it. Set from a BEntry made without traverse, a link is refused
/// with B_NOT_A_DIRECTORY; set from a plain path, links in the path are followed as usual.
///
/// GetNextEntry or FindEntry with traverse is the caller's explicit wish to follow a link wherever it
/// leads; without it (the default) nothing is followed. "." and ".." are never listed.

#include <storage/EntryList.h>
#include <storage/Node.h>

#include <dirent.h>
#include <string>

class BFile;

class BDirectory : public BNode, public BEntryList {
public:
    BDirectory();
    BDirectory(const BDirectory& dir);
    BDirectory(const entry_ref* ref);
    BDirectory(const BEntry* entry);
    BDirectory(const char* path);
    BDirectory(const BDirectory* dir, const char* path);
    ~BDirectory() override;

    BDirectory& operator=(const BDirectory& dir);

    status_t SetTo(const entry_ref* ref);
    /// Refuses an entry that is a link (B_NOT_A_DIRECTORY) and opens with O_NOFOLLOW.
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const char* path);
    status_t SetTo(const BDirectory* dir, const char* path);
    void Unset();

    /// The entry of this folder itself.
    status_t GetEntry(BEntry* entry) const;
    bool IsRootDirectory() const;

    /// Sets *entry to path beneath this folder; B_ENTRY_NOT_FOUND (entry unset) when nothing is there.
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    /// Whether something of one of the kinds in nodeFlags (B_FILE_NODE, ...) is at path beneath.
    bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
    /// Whether entry lies inside this folder, at any depth.
    bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;
    /// Stat of what is at path beneath this folder, a link itself not followed.
    status_t GetStatFor(const char* path, struct stat* st) const;

    /// With traverse, an entry that is a link is replaced by its target.
    status_t GetNextEntry(BEntry* entry, bool traverse = false) override;
    status_t GetNextRef(entry_ref* ref) override;
    /// Copies whole dirent records into buffer, as many as fit and count allows.
    int32 GetNextDirents(struct dirent* buffer, size_t length, int32 count = INT_MAX) override;
    status_t Rewind() override;
    /// Counts the entries without moving the listing.
    int32 CountEntries() override;

    /// Creates a folder at path beneath this one (mode 0777 less the umask); B_FILE_EXISTS when
    /// something is there. Opens it into dir when dir is not null.
    status_t CreateDirectory(const char* path, BDirectory* dir);
    /// Creates (or, without failIfExists, empties) a file at path beneath this folder, opened
    /// read-write into file when file is not null. A link at path is refused, never written through.
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

private:
    friend class BEntry;
    friend class BNode;
    friend status_t create_directory(const BDirectory* base, const char* path, mode_t mode);

    status_t AfterOpen(std::string path);
    struct dirent* NextDirent();

    DIR* fStream;
    std::string fPath;
};

/// Creates the folder at path and every missing folder above it with the given mode (less the
/// umask). B_OK when it exists already as a folder; B_NOT_A_DIRECTORY when something else is there.
status_t create_directory(const char* path, mode_t mode);
/// The same beneath base, for trees that must not be led astray: each component is made with
/// mkdirat and entered with O_NOFOLLOW, so a link anywhere on the way is refused
/// (B_NOT_A_DIRECTORY) and nothing is ever made outside base; an absolute path or a ".." component
/// is B_BAD_VALUE.
status_t create_directory(const BDirectory* base, const char* path, mode_t mode);
