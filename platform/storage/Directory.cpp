/*
 * Opens folders, walks and searches their contents, and creates files and chains of folders
 * beneath them. The SetTo overloads that open a folder hand the descriptor and status to Adopt and
 * then call AfterOpen, which drops the old listing and keeps the path if the open succeeded. Work
 * on a folder starts from its descriptor, while fPath serves to build entries, refs and prefix
 * tests. GetNextEntry, GetNextRef and GetNextDirents share one position in fStream, which
 * NextDirent opens on first use and Rewind resets.
 */
#include <storage/Directory.h>

#include <storage/Entry.h>
#include <storage/File.h>
#include <storage/entry_ref.h>
#include <storage/path_walk.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace storage_private;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Devices, sockets and pipes have no flag of their own here, so they match when nodeFlags is
// exactly B_ANY_NODE and fail for any narrower combination.
bool kind_matches(const struct stat& st, int32 nodeFlags) {
    if (S_ISREG(st.st_mode))
        return (nodeFlags & B_FILE_NODE) != 0;
    if (S_ISDIR(st.st_mode))
        return (nodeFlags & B_DIRECTORY_NODE) != 0;
    if (S_ISLNK(st.st_mode))
        return (nodeFlags & B_SYMLINK_NODE) != 0;
    return nodeFlags == B_ANY_NODE;
}

// A listing of its own (a new open file description), so counting never moves GetNextEntry's place.
DIR* open_listing(int dirFd) {
    int fd = openat(dirFd, ".", kDirFlags);
    if (fd < 0)
        return nullptr;
    DIR* stream = fdopendir(fd);
    // fdopendir takes over the descriptor when it succeeds, so closedir releases it later; after a
    // failure it still belongs to this function and would leak without the close.
    if (stream == nullptr)
        close_fd(fd);
    return stream;
}

} // namespace

BDirectory::BDirectory() : fStream(nullptr) {}

// The listing is not shared: the copy starts with no stream, so its first read begins at the first
// entry wherever the source stands.
BDirectory::BDirectory(const BDirectory& dir)
    : BNode(dir), BEntryList(), fStream(nullptr), fPath(dir.fPath) {}

// Delegating to the default constructor sets fStream to null first; AfterOpen and Unset would
// otherwise pass an indeterminate pointer to closedir.
BDirectory::BDirectory(const entry_ref* ref) : BDirectory() {
    SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : BDirectory() {
    SetTo(entry);
}

BDirectory::BDirectory(const char* path) : BDirectory() {
    SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : BDirectory() {
    SetTo(dir, path);
}

BDirectory::~BDirectory() {
    Unset();
}

BDirectory& BDirectory::operator=(const BDirectory& dir) {
    // Without this test, assigning a folder to itself would run Unset on the source and lose its
    // path and descriptor before they are copied.
    if (this == &dir)
        return *this;
    Unset();
    BNode::operator=(dir);
    fPath = InitCheck() == B_OK ? dir.fPath : std::string();
    return *this;
}

// Must run after Adopt, because InitCheck has to report the new open and not the previous one. A
// stream left from before would go on listing the old folder, so it is closed here and NextDirent
// opens a fresh one on demand.
status_t BDirectory::AfterOpen(std::string path) {
    if (fStream != nullptr) {
        closedir(fStream);
        fStream = nullptr;
    }
    fPath = InitCheck() == B_OK ? std::move(path) : std::string();
    return InitCheck();
}

status_t BDirectory::SetTo(const entry_ref* ref) {
    if (ref == nullptr || ref->name == nullptr || ref->directory_path.empty()) {
        // This exit does not pass through AfterOpen, so the old stream and path have to be cleared
        // here.
        Unset();
        Adopt(-1, B_BAD_VALUE);
        return B_BAD_VALUE;
    }
    std::string path = ref->path();
    return SetTo(path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry) {
    int fd = -1;
    std::string resolved;
    status_t status = OpenEntry(entry, kDirFlags, &fd, &resolved);
    // O_NOFOLLOW meets a link as ELOOP; to the caller it is simply not a folder.
    if (status == B_LINK_LIMIT)
        status = B_NOT_A_DIRECTORY;
    Adopt(fd, status);
    return AfterOpen(resolved);
}

status_t BDirectory::SetTo(const char* path) {
    // The lexically cleaned path is what is opened, so that fPath names exactly the opened folder.
    std::string clean;
    status_t status = storage_private::normalize_path(path, &clean);
    // If normalizing fails, fd stays -1 and that status goes through Adopt to the caller, with
    // nothing opened.
    int fd = -1;
    if (status == B_OK)
        status = OpenPath(clean.c_str(), kDirFlags, &fd);
    Adopt(fd, status);
    return AfterOpen(clean);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
    int fd = -1;
    std::string resolved;
    status_t status = OpenBeneath(dir, path, kDirFlags, &fd, &resolved);
    if (status == B_LINK_LIMIT)
        status = B_NOT_A_DIRECTORY;
    Adopt(fd, status);
    return AfterOpen(resolved);
}

void BDirectory::Unset() {
    // The stream has a descriptor of its own from open_listing, so closing it leaves the node's
    // descriptor for BNode::Unset to deal with.
    if (fStream != nullptr) {
        closedir(fStream);
        fStream = nullptr;
    }
    fPath.clear();
    BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (entry == nullptr)
        return B_BAD_VALUE;
    status_t status = entry->SetTo(fPath.c_str(), true);
    if (status != B_OK)
        return status;
    // The path may have been changed since the folder was opened; only the same node will do.
    struct stat mine, theirs;
    // Device and inode together identify a node. If /a/b was opened, then renamed to /a/c, and a
    // new /a/b was made, the path leads to a different inode and the entry is refused.
    if (fstat(Descriptor(), &mine) != 0 || entry->GetStat(&theirs) != B_OK || mine.st_dev != theirs.st_dev ||
        mine.st_ino != theirs.st_ino) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return B_OK;
}

// Compares nodes and not path text, so the answer does not depend on the path used to open the
// folder. A failing stat counts as false.
bool BDirectory::IsRootDirectory() const {
    struct stat mine, root;
    return InitCheck() == B_OK && fstat(Descriptor(), &mine) == 0 && stat("/", &root) == 0 &&
           mine.st_dev == root.st_dev && mine.st_ino == root.st_ino;
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
    if (entry == nullptr)
        return B_BAD_VALUE;
    status_t status = entry->SetTo(this, path, traverse);
    if (status != B_OK)
        return status;
    // Setting an entry can succeed for a name that does not exist, so existence is tested
    // separately and the entry is emptied when nothing is there.
    if (!entry->Exists()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return B_OK;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
    if (InitCheck() != B_OK || path == nullptr)
        return false;
    if (path[0] == '/') {
        BEntry entry(path);
        return Contains(&entry, nodeFlags);
    }
    struct stat st;
    return GetStatFor(path, &st) == B_OK && kind_matches(st, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const {
    if (InitCheck() != B_OK || entry == nullptr || entry->InitCheck() != B_OK)
        return false;
    std::string path = entry->FullPath();
    // The trailing slash keeps siblings out: for fPath "/a" the prefix is "/a/", so "/a/x/y"
    // passes, "/ab/x" does not, and "/a" itself is too short. Root already ends in a slash and
    // gets no second one.
    std::string prefix = fPath == "/" ? fPath : fPath + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    struct stat st;
    return entry->GetStat(&st) == B_OK && kind_matches(st, nodeFlags);
}

status_t BDirectory::GetStatFor(const char* path, struct stat* st) const {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (st == nullptr)
        return B_BAD_VALUE;
    int parentFd = -1;
    std::string parentPath, leaf;
    bool isSelf = false;
    status_t status = open_parent_beneath(Descriptor(), fPath, path, &parentFd, &parentPath, &leaf, &isSelf);
    if (status != B_OK)
        return status;
    // A final symbolic link is described itself, not its target, which lets Contains match
    // B_SYMLINK_NODE. errno is turned into a status before close_fd can overwrite it.
    if (fstatat(parentFd, isSelf ? "." : leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        status = status_from_errno(errno);
    close_fd(parentFd);
    return status;
}

// Returns null both at the end and when the listing cannot be opened or read, so callers cannot
// tell these apart. The record belongs to fStream and may be overwritten by the next read, so it
// must be used or copied before then.
struct dirent* BDirectory::NextDirent() {
    if (InitCheck() != B_OK)
        return nullptr;
    if (fStream == nullptr) {
        fStream = open_listing(Descriptor());
        if (fStream == nullptr)
            return nullptr;
    }
    for (;;) {
        struct dirent* record = readdir(fStream);
        if (record == nullptr || !is_dot_or_dot_dot(record->d_name))
            return record;
    }
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    struct dirent* record = NextDirent();
    if (record == nullptr) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return entry->SetTo(this, record->d_name, traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    struct dirent* record = NextDirent();
    if (record == nullptr)
        return B_ENTRY_NOT_FOUND;
    return make_ref(Descriptor(), fPath, record->d_name, ref);
}

// Returns the number of records stored, 0 at the end of the listing, or an error status. Each
// record takes one whole struct dirent: if that is 280 bytes, a length of 700 gives room for 2,
// even with a count of 5.
int32 BDirectory::GetNextDirents(struct dirent* buffer, size_t length, int32 count) {
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (InitCheck() != B_OK)
        return InitCheck();
    size_t room = length / sizeof(struct dirent);
    int32 filled = 0;
    // Both limits are tested before NextDirent is called, so no entry is taken from the listing
    // without a slot to hold it.
    while (filled < count && size_t(filled) < room) {
        struct dirent* record = NextDirent();
        if (record == nullptr)
            break;
        // Field by field: readdir's record may be shorter than a whole struct dirent.
        struct dirent& out = buffer[filled++];
        out.d_ino = record->d_ino;
        out.d_off = record->d_off;
        out.d_reclen = sizeof(struct dirent);
        out.d_type = record->d_type;
        size_t nameLength = strnlen(record->d_name, sizeof(out.d_name) - 1);
        memcpy(out.d_name, record->d_name, nameLength);
        out.d_name[nameLength] = '\0';
    }
    return filled;
}

status_t BDirectory::Rewind() {
    if (InitCheck() != B_OK)
        return InitCheck();
    // With no stream open there is nothing to reset, since the next read starts at the beginning
    // anyway.
    if (fStream != nullptr)
        rewinddir(fStream);
    return B_OK;
}

int32 BDirectory::CountEntries() {
    if (InitCheck() != B_OK)
        return InitCheck();
    DIR* stream = open_listing(Descriptor());
    if (stream == nullptr)
        return status_from_errno(errno);
    int32 count = 0;
    while (struct dirent* record = readdir(stream)) {
        if (!is_dot_or_dot_dot(record->d_name))
            count++;
    }
    closedir(stream);
    return count;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
    if (InitCheck() != B_OK)
        return InitCheck();
    int parentFd = -1;
    std::string parentPath, leaf;
    bool isSelf = false;
    status_t status = open_parent_beneath(Descriptor(), fPath, path, &parentFd, &parentPath, &leaf, &isSelf);
    if (status != B_OK)
        return status;
    // The path names this folder itself, which already exists.
    if (isSelf) {
        close_fd(parentFd);
        return B_FILE_EXISTS;
    }
    if (mkdirat(parentFd, leaf.c_str(), 0777) != 0)
        status = status_from_errno(errno);
    // When mkdirat fails, dir is left as it was. When the new folder is made but cannot be opened,
    // the error is returned and the folder stays on disk.
    if (status == B_OK && dir != nullptr) {
        // Opening relative to the same parent descriptor finds the name where it was just created,
        // even if the parent has been moved. O_NOFOLLOW refuses a link that has taken its place
        // meanwhile.
        int fd = openat(parentFd, leaf.c_str(), kDirFlags | O_NOFOLLOW);
        status_t openStatus = fd < 0 ? status_from_errno(errno) : B_OK;
        dir->Unset();
        dir->Adopt(fd, openStatus);
        status = dir->AfterOpen(join_path(parentPath, leaf));
    }
    close_fd(parentFd);
    return status;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
    if (InitCheck() != B_OK)
        return InitCheck();
    // Without failIfExists, an existing file is opened with B_ERASE_FILE instead of being reported
    // as an error.
    uint32 mode =
        B_READ_WRITE | B_CREATE_FILE | (failIfExists ? uint32(B_FAIL_IF_EXISTS) : uint32(B_ERASE_FILE));
    if (file != nullptr)
        return file->SetTo(this, path, mode);
    BFile created(this, path, mode);
    return created.InitCheck();
}

status_t create_directory(const char* path, mode_t mode) {
    std::string clean;
    status_t status = storage_private::normalize_path(path, &clean);
    if (status != B_OK)
        return status;
    struct stat st;
    if (stat(clean.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? status_t(B_OK) : status_t(B_NOT_A_DIRECTORY);
    // Starting at 1 skips the leading slash, so no empty prefix is tried. For "/a/b" the first
    // round makes "/a" and sets next to 3, the second makes "/a/b" and sets next to 5, past the
    // size of 4, which ends the loop.
    size_t next = 1;
    while (next <= clean.size()) {
        size_t slash = clean.find('/', next);
        if (slash == std::string::npos)
            slash = clean.size();
        std::string prefix = clean.substr(0, slash);
        if (mkdir(prefix.c_str(), mode) != 0) {
            // EEXIST is normal for the leading parts and also covers another process creating the
            // folder first. The stat that follows accepts a folder or a link to one. Folders made
            // before a later failure are not removed.
            if (errno != EEXIST)
                return status_from_errno(errno);
            if (stat(prefix.c_str(), &st) != 0)
                return status_from_errno(errno);
            if (!S_ISDIR(st.st_mode))
                return B_NOT_A_DIRECTORY;
        }
        next = slash + 1;
    }
    return B_OK;
}

status_t create_directory(const BDirectory* base, const char* path, mode_t mode) {
    if (base == nullptr || base->InitCheck() != B_OK)
        return B_BAD_VALUE;
    std::string dirPart, leaf;
    bool isSelf = false;
    status_t status = relative_components(path, &dirPart, &leaf, &isSelf);
    if (status != B_OK)
        return status;
    if (isSelf)
        return B_OK;
    std::string all = dirPart.empty() ? leaf : dirPart + "/" + leaf;
    // The walk closes each descriptor as it moves down, so it starts from a duplicate and leaves
    // the base folder's own descriptor open.
    int fd = fcntl(base->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return status_from_errno(errno);
    size_t start = 0;
    while (status == B_OK && start < all.size()) {
        size_t slash = all.find('/', start);
        if (slash == std::string::npos)
            slash = all.size();
        std::string part = all.substr(start, slash - start);
        start = slash + 1;
        if (mkdirat(fd, part.c_str(), mode) != 0 && errno != EEXIST) {
            status = status_from_errno(errno);
            break;
        }
        // Each step opens the part just made or found, so the next mkdirat works inside that very
        // folder. This also checks that an existing name is a folder; a link is refused, unlike in
        // the overload above, which accepts links to folders.
        int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            status =
                errno == ELOOP || errno == ENOTDIR ? status_t(B_NOT_A_DIRECTORY) : status_from_errno(errno);
            break;
        }
        close_fd(fd);
        fd = next;
    }
    // Closes the last folder reached, whether the loop finished or broke off, because fd is
    // replaced only after the next open has succeeded.
    close_fd(fd);
    return status;
}
