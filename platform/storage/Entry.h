#pragma once
/// BEntry: one named place in a folder, whether or not anything exists there yet.
///
/// An entry holds an open descriptor of its folder plus its leaf name, so that every later question
/// or change (GetStat, Remove, Rename) acts on exactly that folder through the *at() system calls,
/// even if a path above it is changed meanwhile. The entry never follows a link in its last component
/// unless it was set with traverse: without traverse a final link is the entry itself, Remove removes
/// the link and never its target.
///
/// Paths are made absolute against the working folder and cleaned lexically ("." and doubled "/"
/// dropped, ".." taking off the component before it), as BPath does.
///
/// Set from a BDirectory plus a relative path, the path is resolved beneath that folder's descriptor
/// one component at a time with O_NOFOLLOW: a link on the way is never followed (the set-up fails),
/// and an absolute path or a ".." component is refused with B_BAD_VALUE, so nothing outside the
/// folder can be reached that way.

#include <storage/Statable.h>
#include <storage/entry_ref.h>

#include <string>

class BDirectory;
class BPath;

class BEntry : public BStatable {
public:
    BEntry();
    /// See SetTo(const BDirectory*, const char*, bool).
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const char* path, bool traverse = false);
    BEntry(const BEntry& entry);
    ~BEntry() override;

    BEntry& operator=(const BEntry& entry);
    /// Same folder (device and inode) and same leaf name.
    bool operator==(const BEntry& entry) const;
    bool operator!=(const BEntry& entry) const { return !(*this == entry); }

    /// B_OK, B_NO_INIT before any SetTo, or the error of the last SetTo.
    status_t InitCheck() const;
    /// Whether something (a file, a folder, a link, ...) exists at the entry.
    bool Exists() const;
    /// Stat of the entry itself, never of a link's target.
    status_t GetStat(struct stat* st) const override;

    /// The folder must exist, the leaf need not. With traverse, a final link (and a chain of them)
    /// is replaced by the place it points to; without, the link is the entry.
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    /// path relative to dir, resolved beneath dir without following any link (see above). A null
    /// dir takes path as a plain path.
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    void Unset();

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    /// The folder that holds the entry; B_ENTRY_NOT_FOUND for the root folder.
    status_t GetParent(BEntry* entry) const;
    /// Opens the folder that holds the entry, from the entry's own descriptor.
    status_t GetParent(BDirectory* dir) const;
    /// Copies the leaf name; buffer must hold B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    /// Renames within the entry's folder (a relative path is resolved beneath that folder without
    /// following links) or to an absolute path. Without clobber an existing target gives
    /// B_FILE_EXISTS. The entry then names the new place.
    status_t Rename(const char* path, bool clobber = false);
    /// Moves the entry into dir, under path (relative to dir) or under its own name when path is null.
    status_t MoveTo(BDirectory* dir, const char* path = nullptr, bool clobber = false);
    /// Removes the file, the empty folder or the link itself (a link's target is never touched).
    /// The entry stays set and names the now empty place.
    status_t Remove();

private:
    friend class BNode;
    friend class BFile;
    friend class BDirectory;

    status_t SetFromParts(int dirFd, std::string dirPath, std::string name, bool traverse);
    status_t Traverse();
    status_t MoveInto(int targetDirFd, const std::string& targetDirPath, const std::string& name,
                      bool clobber);
    std::string FullPath() const;

    int fDirFd;
    std::string fDirPath;
    std::string fName;
    status_t fCStatus;
};
