/*
 * Keeps a path as a cleaned string together with a status. Setting from a ref or a folder, and
 * Append, end in the string form of SetTo, which joins the parts, runs normalize_path and stores
 * the result only on success; for an entry, BEntry::GetPath fills the object instead. A failed
 * SetTo empties the name and records the error, so Path and Leaf then answer null until the object
 * is set successfully.
 */
#include <storage/Path.h>

#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/entry_ref.h>
#include <storage/path_walk.h>

using namespace storage_private;

BPath::BPath() : fCStatus(B_NO_INIT) {}

BPath::BPath(const BPath& path) = default;

BPath::BPath(const entry_ref* ref) : BPath() {
    SetTo(ref);
}

BPath::BPath(const BEntry* entry) : BPath() {
    SetTo(entry);
}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : BPath() {
    SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) : BPath() {
    SetTo(dir, leaf, normalize);
}

BPath::~BPath() = default;

BPath& BPath::operator=(const BPath& path) = default;

BPath& BPath::operator=(const char* path) {
    if (path == nullptr)
        Unset();
    else
        SetTo(path);
    return *this;
}

bool BPath::operator==(const BPath& path) const {
    // Two paths that are not set count as equal, whatever error each holds.
    if (fCStatus != B_OK || path.fCStatus != B_OK)
        return fCStatus != B_OK && path.fCStatus != B_OK;
    return fName == path.fName;
}

bool BPath::operator==(const char* path) const {
    if (fCStatus != B_OK)
        return path == nullptr;
    return path != nullptr && fName == path;
}

status_t BPath::InitCheck() const {
    return fCStatus;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool) {
    if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
        // Unset must run first because it puts B_NO_INIT into fCStatus; the assignment after it
        // records the real error.
        Unset();
        return fCStatus = B_BAD_VALUE;
    }
    std::string joined(path);
    if (leaf != nullptr && leaf[0] != '\0')
        joined += "/" + std::string(leaf);
    std::string clean;
    status_t status = normalize_path(joined.c_str(), &clean);
    if (status != B_OK) {
        Unset();
        return fCStatus = status;
    }
    fName = std::move(clean);
    return fCStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref) {
    if (ref == nullptr || ref->name == nullptr || ref->directory_path.empty()) {
        Unset();
        return fCStatus = B_BAD_VALUE;
    }
    std::string path = ref->path();
    return SetTo(path.c_str());
}

status_t BPath::SetTo(const BEntry* entry) {
    if (entry == nullptr) {
        Unset();
        return fCStatus = B_BAD_VALUE;
    }
    status_t status = entry->GetPath(this);
    if (status != B_OK) {
        Unset();
        fCStatus = status;
    }
    return status;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize) {
    if (dir == nullptr || dir->InitCheck() != B_OK) {
        Unset();
        return fCStatus = B_BAD_VALUE;
    }
    // The folder is asked for its entry and the entry for its path, and that string goes with leaf
    // through the string form; an error on the way becomes this path's status.
    BEntry entry;
    status_t status = dir->GetEntry(&entry);
    if (status != B_OK) {
        Unset();
        return fCStatus = status;
    }
    BPath dirPath(&entry);
    if (dirPath.InitCheck() != B_OK) {
        Unset();
        return fCStatus = dirPath.InitCheck();
    }
    return SetTo(dirPath.Path(), leaf, normalize);
}

void BPath::Unset() {
    fName.clear();
    fCStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize) {
    if (fCStatus != B_OK)
        return fCStatus;
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    if (path[0] == '\0')
        return B_OK;
    // If the joined path cannot be normalized, SetTo unsets this object and the old path is lost;
    // the refusals above leave it as it was.
    std::string current = fName;
    return SetTo(current.c_str(), path, normalize);
}

const char* BPath::Path() const {
    return fCStatus == B_OK ? fName.c_str() : nullptr;
}

const char* BPath::Leaf() const {
    if (fCStatus != B_OK)
        return nullptr;
    // In "/boot/home" the last slash is at 5, so the leaf starts at 6; for "/" the result is an
    // empty string, not null.
    return fName.c_str() + fName.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* path) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fName == "/")
        return B_ENTRY_NOT_FOUND;
    size_t slash = fName.rfind('/');
    // A slash at 0, as in "/boot", must be kept or the parent would be empty. "/boot/home" gives
    // substr(0, 5), "/boot". Being a copy, parent also lets a path be its own target.
    std::string parent = slash == 0 ? std::string("/") : fName.substr(0, slash);
    return path->SetTo(parent.c_str());
}
