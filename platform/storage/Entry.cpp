/*
 * Keeps a place as an open folder descriptor, that folder's path as text, and a leaf name, and
 * acts on it by handing descriptor and leaf to the *at() calls. The SetTo forms open the holding
 * folder first and pass the pieces to SetFromParts, which takes over the descriptor and, if asked,
 * has Traverse replace a link by its target. Rename and MoveTo open the target folder and share
 * MoveInto. fCStatus holds the outcome of the last set-up; GetStat, Rename, Remove and the like
 * check it before they use fDirFd.
 */
#include <storage/Entry.h>

#include <storage/Directory.h>
#include <storage/Path.h>
#include <storage/StorageDefs.h>
#include <storage/path_walk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace storage_private;

namespace {

// Links followed in a row before traversal gives up, as the kernel does.
constexpr int kMaxLinkChain = 40;

// Cleans path and opens the folder that holds it; *dir and *leaf receive the clean path's parts.
status_t open_parent_path(const char* path, int* fd, std::string* dir, std::string* leaf) {
    std::string full;
    status_t status = normalize_path(path, &full);
    if (status != B_OK)
        return status;
    split_path(full, dir, leaf);
    *fd = open(dir->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return *fd < 0 ? status_from_errno(errno) : B_OK;
}

// Opens the folder beneath dirFd that is to hold path; a path that names dirFd's folder itself
// cannot be a target.
status_t open_target_beneath(int dirFd, const std::string& dirPath, const char* path, int* fd,
                             std::string* dir, std::string* leaf) {
    bool isSelf = false;
    status_t status = open_parent_beneath(dirFd, dirPath, path, fd, dir, leaf, &isSelf);
    if (status == B_OK && isSelf) {
        // On failure the callers return without closing anything, so the descriptor has to be
        // released here.
        close_fd(*fd);
        *fd = -1;
        return B_BAD_VALUE;
    }
    return status;
}

bool read_link_at(int dirFd, const std::string& name, std::string* target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // readlinkat cuts a long target short without an error, so a completely filled buffer may
        // hold only part of it. A 300-byte target fills the first 256 bytes, the buffer grows to
        // 512, and the second call returns 300. The result has no terminating zero, hence the
        // assign by length.
        if (size_t(length) < buffer.size()) {
            target->assign(buffer.data(), size_t(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

BEntry::BEntry() : fDirFd(-1), fCStatus(B_NO_INIT) {}

// Delegating to BEntry() sets fDirFd to -1 first; SetTo begins with Unset, which would otherwise
// close an uninitialised descriptor number.
BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : BEntry() {
    SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : BEntry() {
    SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse) : BEntry() {
    SetTo(path, traverse);
}

BEntry::BEntry(const BEntry& entry) : BEntry() {
    *this = entry;
}

BEntry::~BEntry() {
    Unset();
}

BEntry& BEntry::operator=(const BEntry& entry) {
    // Without this check Unset would close the very descriptor that is to be duplicated.
    if (this == &entry)
        return *this;
    Unset();
    fCStatus = entry.fCStatus;
    if (entry.fDirFd >= 0) {
        // Each entry owns its descriptor and closes it in Unset, so a copy needs a duplicate. If
        // that fails, the copy carries the error while the source is untouched.
        fDirFd = fcntl(entry.fDirFd, F_DUPFD_CLOEXEC, 0);
        if (fDirFd < 0) {
            fCStatus = status_from_errno(errno);
            return *this;
        }
        fDirPath = entry.fDirPath;
        fName = entry.fName;
    }
    return *this;
}

bool BEntry::operator==(const BEntry& entry) const {
    // Two entries that are not set up compare equal, even when their errors differ; one set up and
    // one not are unequal.
    if (fCStatus != B_OK || entry.fCStatus != B_OK)
        return fCStatus != B_OK && entry.fCStatus != B_OK;
    struct stat a, b;
    if (fstat(fDirFd, &a) != 0 || fstat(entry.fDirFd, &b) != 0)
        return false;
    // The folder's path text plays no part, so entries that reached one folder by different paths
    // still match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && fName == entry.fName;
}

status_t BEntry::InitCheck() const {
    return fCStatus;
}

bool BEntry::Exists() const {
    struct stat st;
    // GetStat does not follow links, so a dangling link counts as existing.
    return GetStat(&st) == B_OK;
}

status_t BEntry::GetStat(struct stat* st) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fstatat(fDirFd, fName.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse) {
    Unset();
    int fd = -1;
    std::string dir, leaf;
    status_t status = open_parent_path(path, &fd, &dir, &leaf);
    if (status != B_OK)
        return fCStatus = status;
    return SetFromParts(fd, dir, leaf, traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    if (ref == nullptr || ref->name == nullptr || ref->directory_path.empty()) {
        Unset();
        return fCStatus = B_BAD_VALUE;
    }
    std::string path = ref->path();
    return SetTo(path.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
    if (dir == nullptr)
        return SetTo(path, traverse);
    Unset();
    if (dir->InitCheck() != B_OK)
        return fCStatus = B_BAD_VALUE;
    int parentFd = -1;
    std::string parentPath, leaf;
    bool isSelf = false;
    status_t status =
        open_parent_beneath(dir->Descriptor(), dir->fPath, path, &parentFd, &parentPath, &leaf, &isSelf);
    if (status != B_OK)
        return fCStatus = status;
    if (isSelf) {
        // The path named dir's own folder, which has no leaf inside itself; the opened descriptor
        // is dropped and dir supplies its own entry instead.
        close_fd(parentFd);
        return fCStatus = dir->GetEntry(this);
    }
    return SetFromParts(parentFd, parentPath, leaf, traverse);
}

// Resets the status to B_NO_INIT, so a caller that wants to report an error must store it after
// this call, not before.
void BEntry::Unset() {
    close_fd(fDirFd);
    fDirFd = -1;
    fDirPath.clear();
    fName.clear();
    fCStatus = B_NO_INIT;
}

// Takes ownership of dirFd without closing the one held before, so callers must have released that
// first. If Traverse fails, the entry is unset and keeps only the error.
status_t BEntry::SetFromParts(int dirFd, std::string dirPath, std::string name, bool traverse) {
    fDirFd = dirFd;
    fDirPath = std::move(dirPath);
    fName = std::move(name);
    fCStatus = B_OK;
    if (traverse) {
        status_t status = Traverse();
        if (status != B_OK) {
            Unset();
            fCStatus = status;
        }
    }
    return fCStatus;
}

status_t BEntry::Traverse() {
    // A chain of 40 links succeeds: passes 0 to 39 each replace one, and pass 40 finds no link.
    // With 41 links the last pass still replaces one, and the loop ends in B_LINK_LIMIT.
    for (int hops = 0; hops <= kMaxLinkChain; hops++) {
        struct stat st;
        // A missing leaf also ends the walk with B_OK, so a dangling link leaves the entry naming
        // the place where its target would be.
        if (fstatat(fDirFd, fName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return B_OK;
        std::string target;
        if (!read_link_at(fDirFd, fName, &target))
            return status_from_errno(errno);
        if (target.empty())
            return B_ENTRY_NOT_FOUND;
        // A relative target counts from the folder that holds the link: in /a/b, the target ../c
        // becomes /a/b/../c, which is cleaned to /a/c.
        std::string next = target[0] == '/' ? target : join_path(fDirPath, target);
        int fd = -1;
        std::string dir, leaf;
        status_t status = open_parent_path(next.c_str(), &fd, &dir, &leaf);
        if (status != B_OK)
            return status;
        // The old folder is let go only once the next one is open. Passing false keeps
        // SetFromParts from calling back into Traverse; this loop does the following.
        close_fd(fDirFd);
        SetFromParts(fd, dir, leaf, false);
    }
    return B_LINK_LIMIT;
}

// Built from the stored text, not from the descriptor: after a folder above has been renamed, this
// still gives the former path.
std::string BEntry::FullPath() const {
    return join_path(fDirPath, fName);
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (ref == nullptr)
        return B_BAD_VALUE;
    return make_ref(fDirFd, fDirPath, fName.c_str(), ref);
}

status_t BEntry::GetPath(BPath* path) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (path == nullptr)
        return B_BAD_VALUE;
    return path->SetTo(FullPath().c_str());
}

status_t BEntry::GetParent(BEntry* entry) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (entry == nullptr)
        return B_BAD_VALUE;
    // A leaf of "." stands for the root folder, which has no parent; the branch for "/" below
    // produces that form.
    if (fName == ".")
        return B_ENTRY_NOT_FOUND;
    int fd;
    std::string dir, leaf;
    if (fDirPath == "/") {
        fd = fcntl(fDirFd, F_DUPFD_CLOEXEC, 0);
        dir = "/";
        leaf = ".";
    } else {
        // For /home/user/file the descriptor is on /home/user, so ".." opens /home and the split
        // gives the leaf "user".
        fd = openat(fDirFd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        split_path(fDirPath, &dir, &leaf);
    }
    if (fd < 0)
        return status_from_errno(errno);
    // The new parts are already in locals, so entry may be this same object.
    entry->Unset();
    return entry->SetFromParts(fd, dir, leaf, false);
}

status_t BEntry::GetParent(BDirectory* dir) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (dir == nullptr)
        return B_BAD_VALUE;
    dir->Unset();
    // Opens the folder anew for reading, because the held descriptor may be O_PATH and could not
    // list it.
    int fd = openat(fDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        status_t status = status_from_errno(errno);
        dir->Adopt(-1, status);
        return status;
    }
    dir->Adopt(fd, B_OK);
    return dir->AfterOpen(fDirPath);
}

status_t BEntry::GetName(char* buffer) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (buffer == nullptr)
        return B_BAD_VALUE;
    // The name needs one more byte for its terminating zero, so a length equal to the limit is
    // refused too.
    if (fName.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(buffer, fName.c_str(), fName.size() + 1);
    return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber) {
    if (fCStatus != B_OK)
        return fCStatus;
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    int targetFd = -1;
    std::string targetDir, leaf;
    status_t status = path[0] == '/'
                          ? open_parent_path(path, &targetFd, &targetDir, &leaf)
                          : open_target_beneath(fDirFd, fDirPath, path, &targetFd, &targetDir, &leaf);
    if (status != B_OK)
        return status;
    status = MoveInto(targetFd, targetDir, leaf, clobber);
    close_fd(targetFd);
    return status;
}

status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber) {
    if (fCStatus != B_OK)
        return fCStatus;
    if (dir == nullptr || dir->InitCheck() != B_OK)
        return B_BAD_VALUE;
    // Copied before the move, since MoveInto ends by replacing fName.
    std::string name = path != nullptr ? std::string(path) : fName;
    int targetFd = -1;
    std::string targetDir, leaf;
    status_t status =
        open_target_beneath(dir->Descriptor(), dir->fPath, name.c_str(), &targetFd, &targetDir, &leaf);
    if (status != B_OK)
        return status;
    status = MoveInto(targetFd, targetDir, leaf, clobber);
    close_fd(targetFd);
    return status;
}

status_t BEntry::MoveInto(int targetDirFd, const std::string& targetDirPath, const std::string& name,
                          bool clobber) {
    if (fName == ".")
        return B_NOT_ALLOWED;
    int result;
    if (clobber) {
        result = renameat(fDirFd, fName.c_str(), targetDirFd, name.c_str());
    } else {
        // The kernel checks for an existing target and renames in one step, so nothing can appear
        // at the name in between.
        result = renameat2(fDirFd, fName.c_str(), targetDirFd, name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // File systems without RENAME_NOREPLACE: check first, accepting the small window.
            struct stat st;
            if (fstatat(targetDirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                return B_FILE_EXISTS;
            result = renameat(fDirFd, fName.c_str(), targetDirFd, name.c_str());
        }
    }
    if (result != 0)
        return status_from_errno(errno);
    // The caller closes targetDirFd after this returns, so the entry needs a duplicate of its own
    // to follow the file to its new place.
    int fd = fcntl(targetDirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return status_from_errno(errno);
    close_fd(fDirFd);
    return SetFromParts(fd, targetDirPath, name, false);
}

status_t BEntry::Remove() {
    if (fCStatus != B_OK)
        return fCStatus;
    if (fName == ".")
        return B_NOT_ALLOWED;
    struct stat st;
    // The kind must be known beforehand, because unlinkat removes a folder only with AT_REMOVEDIR
    // and anything else only without it.
    if (fstatat(fDirFd, fName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return status_from_errno(errno);
    // unlinkat never follows a link: a link is removed as itself.
    if (unlinkat(fDirFd, fName.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return status_from_errno(errno);
    return B_OK;
}
