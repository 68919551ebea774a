#pragma once
/// BPath: an absolute path held as text.
///
/// Every path is made absolute against the working folder and cleaned lexically: "." components and
/// doubled or trailing "/" are dropped and ".." takes off the component before it ("/.." is "/").
/// Links are not resolved and nothing need exist, so the normalize flag changes nothing; it is kept
/// for the platform's signatures.

#include <support/SupportDefs.h>

#include <string>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    BPath(const BPath& path);
    BPath(const entry_ref* ref);
    BPath(const BEntry* entry);
    BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
    BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
    ~BPath();

    BPath& operator=(const BPath& path);
    BPath& operator=(const char* path);
    bool operator==(const BPath& path) const;
    bool operator==(const char* path) const;
    bool operator!=(const BPath& path) const { return !(*this == path); }
    bool operator!=(const char* path) const { return !(*this == path); }

    /// B_OK when a path is held, B_NO_INIT before SetTo, or the error of the last SetTo.
    status_t InitCheck() const;

    /// path, then leaf (which must be relative) when given. An empty path is B_BAD_VALUE.
    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
    void Unset();

    /// Adds a relative path at the end; an absolute one is B_BAD_VALUE.
    status_t Append(const char* path, bool normalize = false);
    /// The path, or null when none is held.
    const char* Path() const;
    /// The last component ("" for "/"), or null when no path is held.
    const char* Leaf() const;
    /// The path without its last component; B_ENTRY_NOT_FOUND for "/".
    status_t GetParent(BPath* path) const;

private:
    std::string fName;
    status_t fCStatus;
};
