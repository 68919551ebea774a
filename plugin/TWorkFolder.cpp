#include <plugin/TWorkFolder.h>

#include <plugin/api/archive_protocol.h>

#include <storage/FindDirectory.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char kWorkFolderName[] = "ZEPAR";
constexpr const char kInstancePrefix[] = "instance-";
/// An instance folder is built under this prefix and renamed to its instance name only once its lock
/// is held, so that a reaper never takes a folder that is still being made for a dead one.
constexpr const char kNewInstancePrefix[] = ".new-";
/// A work folder given up by Cleanup while a detached process removes it; reaped like a dead instance
/// once that process is gone.
constexpr const char kTrashPrefix[] = ".trash-";
constexpr const char kLockName[] = "lock";
/// From this many entries extracted on, Cleanup leaves the removal to a detached process: below it,
/// starting one (about 2 ms) costs more than removing the files. An entry costs about 30 µs to remove
/// from a disk (more where the disk is mounted with discard) and a tenth of that from a tmpfs.
constexpr size_t kDetachedRemovalFrom = 32;
constexpr size_t kDetachedRemovalOnTmpfsFrom = 256;
constexpr const char kPartPrefix[] = ".ZEPAR-part-";
/// The folders in an archive's folder that hold its entries' files; each index is a link to one.
constexpr const char kSharedPrefix[] = ".ZEPAR-files-";
/// Beside each shared folder, the link to it whose hard links the indexes are: one inode for all of
/// them, where a link of its own per index cost an inode each to make and to free.
constexpr const char kSharedLinkPrefix[] = ".ZEPAR-link-";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string random_hex(int digits) {
    // One generator for the process, seeded once: the add-on is called on a new thread for many
    // entries, and seeding a generator per thread cost more than the rest of the name.
    static std::mutex generatorLock;
    static std::mt19937_64 generator{std::random_device{}()};
    uint64 bits;
    {
        std::lock_guard<std::mutex> lock(generatorLock);
        bits = generator();
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i, bits >>= 4)
        text += kDigits[bits & 15];
    return text;
}

/// How this process links a file without a name into a folder, found out with the first one: by its
/// descriptor (which needs a capability ordinary users lack), through /proc, or not at all.
enum class TUnnamedLink { kUnknown, kDescriptor, kProc, kNone };
std::atomic<TUnnamedLink> gUnnamedLink{TUnnamedLink::kUnknown};

int link_by(TUnnamedLink way, int fd, int folder, const char* name) {
    if (way == TUnnamedLink::kDescriptor)
        return linkat(fd, "", folder, name, AT_EMPTY_PATH);
    char own[64];
    snprintf(own, sizeof(own), "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, own, folder, name, AT_SYMLINK_FOLLOW);
}

/// Links the file `fd` made by make_unnamed_file as `name` in `folder`; 0, or -1 with errno.
int link_unnamed_file(int fd, int folder, const char* name) {
    return link_by(gUnnamedLink.load(), fd, folder, name);
}

/// A new file without a name in `folder`, for writing; -1 where the file system makes none or this
/// process could not link it into place afterwards.
int make_unnamed_file(int folder) {
    TUnnamedLink way = gUnnamedLink.load();
    if (way == TUnnamedLink::kNone)
        return -1;
    const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 || way != TUnnamedLink::kUnknown)
        return fd;
    // Before the first one, another is linked under a name of its own and unlinked again, to learn
    // which way works; a file linked once cannot be linked again once its name is gone.
    const int probe = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    way = TUnnamedLink::kNone;
    for (TUnnamedLink candidate : {TUnnamedLink::kDescriptor, TUnnamedLink::kProc}) {
        const std::string name = kPartPrefix + random_hex(16);
        if (probe >= 0 && link_by(candidate, probe, folder, name.c_str()) == 0) {
            unlinkat(folder, name.c_str(), 0);
            way = candidate;
            break;
        }
    }
    if (probe >= 0)
        close(probe);
    gUnnamedLink.store(way);
    if (way == TUnnamedLink::kNone) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> split_path(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(relative.substr(start));
            return parts;
        }
        parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
}

/// Whether the relative path `parts` is an entry path: its file name follows an index in an archive's
/// folder (or in the work folder).
bool is_entry_path(const std::vector<std::string>& parts) {
    return parts.size() >= 2 && !parts[parts.size() - 2].empty();
}

bool same_node(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Opens the folder `name` in `parent`, making it when missing; -1 with errno when it cannot be had or
/// is anything but a real folder (a link is refused, never followed).
int open_folder_at(int parent, const char* name, bool create) {
    int fd = openat(parent, name, kFolderFlags);
    if (fd >= 0 || !create || errno != ENOENT)
        return fd;
    if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name, kFolderFlags);
}

/// Opens the folder `path` below `parent` in one call, refusing any link on the way and any way out
/// of `parent`; -1 with errno (ENOSYS where the kernel has no openat2).
int open_beneath(int parent, const std::string& path) {
    struct open_how how = {};
    how.flags = uint64(kFolderFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(syscall(SYS_openat2, parent, path.c_str(), &how, sizeof(how)));
}

/// The names in the folder `fd`, read through a description of its own.
std::vector<std::string> folder_names(int fd) {
    std::vector<std::string> names;
    const int listing = openat(fd, ".", kFolderFlags);
    if (listing < 0)
        return names;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return names;
    }
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

/// One folder on the way down while a tree is removed: its name in the folder above, its identity,
/// and the folders in it still to be entered.
struct TRemovalLevel {
    std::string name;
    dev_t device;
    ino_t inode;
    bool listed = false;
    std::vector<std::string> folders;
};

/// Reads the folder `fd` through a description of its own and unlinks at once what the listing says
/// is no folder (a folder swapped in meanwhile refuses that and is entered); the folders go into
/// *folders. False when something could not be read or removed.
bool clear_files(int fd, std::vector<std::string>* folders) {
    const int listing = openat(fd, ".", kFolderFlags);
    if (listing < 0)
        return false;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return false;
    }
    bool whole = true;
    std::vector<std::string> files;
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            folders->emplace_back(entry->d_name);
        else
            files.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& file : files) {
        if (unlinkat(fd, file.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno == EISDIR)
            folders->push_back(file);
        else
            whole = false;
    }
    return whole;
}

/// Empties the folder `root` depth first, holding at most two descriptors of its own at any time
/// whatever the depth: the folder it is in, and the one it steps to. It climbs back through "..",
/// checked against the identity it saw on the way down, so a folder moved meanwhile is left alone. A
/// link is removed as a link, never followed. False when anything stayed.
bool empty_folder(int root) {
    struct stat st;
    if (fstat(root, &st) != 0)
        return false;
    std::vector<TRemovalLevel> levels;
    levels.push_back({std::string(), st.st_dev, st.st_ino, false, {}});
    int current = root;
    bool whole = true;
    for (;;) {
        TRemovalLevel& level = levels.back();
        if (!level.listed) {
            level.listed = true;
            whole = clear_files(current, &level.folders) && whole;
        }
        if (!level.folders.empty()) {
            const std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            const int next = openat(current, child.c_str(), kFolderFlags);
            if (next < 0) {
                // Not a folder after all (a link, a file swapped in): it goes as it is.
                if (errno == ENOTDIR || errno == ELOOP)
                    whole = (unlinkat(current, child.c_str(), 0) == 0 || errno == ENOENT) && whole;
                else if (errno != ENOENT)
                    whole = false;
                continue;
            }
            if (fstat(next, &st) != 0) {
                close(next);
                whole = false;
                continue;
            }
            if (current != root)
                close(current);
            current = next;
            levels.push_back({child, st.st_dev, st.st_ino, false, {}});
            continue;
        }
        if (levels.size() == 1)
            break;
        // Up again: the folder above must be the one come down from.
        const int up = levels.size() == 2 ? root : openat(current, "..", kFolderFlags);
        const TRemovalLevel& above = levels[levels.size() - 2];
        if (up < 0 || fstat(up, &st) != 0 || st.st_dev != above.device || st.st_ino != above.inode) {
            if (up >= 0 && up != root)
                close(up);
            whole = false;
            break;
        }
        close(current);
        current = up;
        whole = (unlinkat(current, level.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && whole;
        levels.pop_back();
    }
    if (current != root)
        close(current);
    return whole;
}

/// Removes `name` in `parent` and, when it is a real folder, everything below it first, with a
/// bounded number of descriptors. A link is removed as a link; a folder swapped for a link meanwhile
/// is left standing. False when anything stayed.
bool remove_tree_at(int parent, const char* name) {
    const int fd = openat(parent, name, kFolderFlags);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (errno != ENOTDIR && errno != ELOOP)
            return false;
        return unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    }
    const bool emptied = empty_folder(fd);
    close(fd);
    return (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

/// Closes every descriptor of the process but `keep` and `keepToo`.
void close_all_but(int keep, int keepToo) {
    const int low = std::min(keep, keepToo);
    const int high = std::max(keep, keepToo);
    if (low > 0)
        syscall(SYS_close_range, 0u, unsigned(low - 1), 0u);
    if (high > low + 1)
        syscall(SYS_close_range, unsigned(low + 1), unsigned(high - 1), 0u);
    syscall(SYS_close_range, unsigned(high + 1), ~0u, 0u);
}

/// Removes `name` in `base` in a detached process, which holds `lock` (and so the folder's lock)
/// until it is done; a reaper meanwhile sees a live folder. The process belongs to nobody, so nobody
/// has to wait for it: the child that starts it ends at once and is collected here. False when no
/// process could be started.
bool remove_detached(int base, const std::string& name, int lock) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        const pid_t remover = fork();
        if (remover == 0) {
            close_all_but(base, lock);
            remove_tree_at(base, name.c_str());
            _exit(0);
        }
        _exit(remover < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    // A host that collects every child itself took it first: the remover was most likely started.
    if (waited < 0)
        return errno == ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

/// Removes the instance and trash folders in `base` whose lock no process holds: their owner (or their
/// remover) is gone. A folder still being built is left for a minute; after that its maker died before
/// naming it.
void reap_dead_instances(int base) {
    const time_t now = time(nullptr);
    for (const std::string& name : folder_names(base)) {
        struct stat st;
        if (starts_with(name, kNewInstancePrefix) &&
            fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && now - st.st_mtime > 60) {
            remove_tree_at(base, name.c_str());
            continue;
        }
        if (!starts_with(name, kInstancePrefix) && !starts_with(name, kTrashPrefix))
            continue;
        const int instance = openat(base, name.c_str(), kFolderFlags);
        if (instance < 0) {
            // Not a folder: nothing of a live instance; a link goes as a link.
            unlinkat(base, name.c_str(), 0);
            continue;
        }
        const int lock = openat(instance, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        close(instance);
        // Every live instance holds its lock from before it got its name; without a lock file it is
        // one that was being removed.
        const bool dead = lock < 0 || flock(lock, LOCK_EX | LOCK_NB) == 0;
        if (dead)
            remove_tree_at(base, name.c_str());
        if (lock >= 0)
            close(lock);
    }
}

TArchiveFailure failure_for(int error, const std::string& folder) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return TArchiveFailure(kCausePermission);
    case ENAMETOOLONG:
        return TArchiveFailure(kCauseNameTooLong);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TArchiveFailure(kCauseNoSpace);
    case EMFILE:
    case ENFILE:
        return TArchiveFailure(kCauseNoDescriptors, strerror(error));
    case ENOMEM:
        return TArchiveFailure(kCauseNoMemory);
    default:
        return TArchiveFailure(kCauseWorkFolder, folder + ": " + strerror(error));
    }
}

/// The budget KESTRUNE_TMPFS_BUDGET asks for ("0", "64K", "200M", "1G"); -1 when it asks for none.
int64 requested_tmpfs_budget() {
    const char* text = getenv("KESTRUNE_TMPFS_BUDGET");
    if (text == nullptr || *text == '\0')
        return -1;
    char* end = nullptr;
    const long long number = strtoll(text, &end, 10);
    if (number < 0 || end == text)
        return 0;
    int shift = 0;
    switch (*end) {
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    default:
        break;
    }
    return number > (INT64_MAX >> shift) ? INT64_MAX : int64(number) << shift;
}

/// Whether the folder `fd` is a real folder of this user's that nobody else may enter.
bool private_folder(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

/// What is being written for an entry, to be given the entry's name once whole: a file without a
/// name (only its descriptor), or a file or link under a temporary name.
struct TWorkFolder::TPartFile {
    /// The folder it was made in; not owned.
    int at = -1;
    /// Its descriptor; -1 for a link.
    int fd = -1;
    /// Its name in `at`; empty for a file without a name.
    std::string temporary;

    /// Closes and removes it.
    void Discard() {
        Close();
        if (!temporary.empty())
            unlinkat(at, temporary.c_str(), 0);
        temporary.clear();
    }
    /// Gives it the name `name` in `folder`, on the file system of `at`, unless the name is taken
    /// (EEXIST); 0 or the errno.
    int LinkInto(int folder, const char* name) {
        if (temporary.empty())
            return link_unnamed_file(fd, folder, name) == 0 ? 0 : errno;
        if (renameat2(at, temporary.c_str(), folder, name, RENAME_NOREPLACE) != 0)
            return errno;
        temporary.clear();
        return 0;
    }
    /// Gives it the name `name` in `folder` over whatever file has it (a file left by an earlier
    /// try); 0 or the errno.
    int Replace(int folder, const char* name) {
        if (temporary.empty()) {
            const int error = LinkInto(folder, name);
            if (error != EEXIST)
                return error;
            // A file without a name cannot be linked over another: it gets a temporary name first.
            for (int attempt = 0; attempt < 8 && temporary.empty(); ++attempt) {
                const std::string candidate = kPartPrefix + random_hex(16);
                if (link_unnamed_file(fd, at, candidate.c_str()) == 0)
                    temporary = candidate;
                else if (errno != EEXIST)
                    return errno;
            }
            if (temporary.empty())
                return EEXIST;
        }
        if (renameat(at, temporary.c_str(), folder, name) != 0)
            return errno;
        temporary.clear();
        return 0;
    }
    /// Closes the descriptor; 0 or the errno (a write the file system could not complete).
    int Close() {
        const int error = fd >= 0 && close(fd) != 0 ? errno : 0;
        fd = -1;
        return error;
    }
};

TWorkFolder::TWorkFolder() : TWorkFolder(true) {}

TWorkFolder::TWorkFolder(bool preferTmpfs) {
    if (preferTmpfs)
        OpenTmpfsBase();
    if (fBaseFd >= 0) {
        reap_dead_instances(fBaseFd);
        if (MakeInstance() == B_OK) {
            fPath = fBaseName + "/" + fInstanceName + "/" + kWorkFolderName + "/";
            // What does not fit goes to the disk base, which is also reaped; its problems are told as
            // ever, since it is the base that serves whenever the tmpfs is full.
            fSpill.reset(new TWorkFolder(false));
            fProblem = fSpill->Problem();
            return;
        }
        // The tmpfs cannot serve after all: the disk alone does, as without one.
        close(fBaseFd);
        fBaseFd = -1;
        fTmpfsRoom = INT64_MAX;
    }
    OpenBase();
    if (fBaseFd < 0)
        return;
    reap_dead_instances(fBaseFd);
    const status_t made = MakeInstance();
    if (made == B_OK)
        fPath = fBaseName + "/" + fInstanceName + "/" + kWorkFolderName + "/";
    else if (fProblem.empty())
        fProblem = fBaseName + ": no folder can be made in it: " + strerror(errno);
}

TWorkFolder::~TWorkFolder() {
    DropHeldFolder();
    if (fInstanceFd >= 0) {
        struct stat st;
        // Extracted files stay until Cleanup; an instance that holds none goes.
        if (fstatat(fInstanceFd, kWorkFolderName, &st, AT_SYMLINK_NOFOLLOW) != 0 && InstanceInPlace()) {
            unlinkat(fInstanceFd, kLockName, 0);
            unlinkat(fBaseFd, fInstanceName.c_str(), AT_REMOVEDIR);
        }
        close(fInstanceFd);
    }
    if (fLockFd >= 0)
        close(fLockFd);
    if (fFallbackParentFd >= 0) {
        // The fallback base is removed when it is empty and still the folder made for it.
        struct stat named, held;
        const std::string name = fBaseName.substr(fBaseName.rfind('/') + 1);
        if (fstatat(fFallbackParentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            fstat(fBaseFd, &held) == 0 && same_node(named, held))
            unlinkat(fFallbackParentFd, name.c_str(), AT_REMOVEDIR);
        close(fFallbackParentFd);
    }
    if (fBaseFd >= 0)
        close(fBaseFd);
}

void TWorkFolder::OpenBase() {
    std::string problem;
    if (open_private_temp_folder(&fBaseName, &fBaseFd, &problem) == B_OK)
        return;
    fBaseFd = -1;
    fProblem = fBaseName + ": " + problem;
    // A folder planted under the base's name must not disable the add-on: a fresh private one beside
    // it serves this object instead. mkdtemp makes it exclusively with mode 0700.
    std::string fallback = fBaseName + "-XXXXXX";
    if (mkdtemp(fallback.data()) == nullptr) {
        fProblem += std::string("; no private folder could be made beside it: ") + strerror(errno);
        return;
    }
    const std::string parent = fBaseName.substr(0, fBaseName.rfind('/'));
    fFallbackParentFd = open(parent.empty() ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFallbackParentFd >= 0)
        ReapFallbacks(fallback.substr(fallback.rfind('/') + 1));
    fBaseFd = open(fallback.c_str(), kFolderFlags);
    struct stat st;
    if (fBaseFd < 0 || fstat(fBaseFd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        if (fBaseFd >= 0)
            close(fBaseFd);
        fBaseFd = -1;
        fProblem += "; the private folder made beside it cannot be used either";
        return;
    }
    // Held for the object's life, so that other processes know the folder is in use.
    flock(fBaseFd, LOCK_EX | LOCK_NB);
    fBaseName = fallback;
    fProblem += "; using " + fallback + " instead";
}

void TWorkFolder::OpenTmpfsBase() {
    // TMPDIR names the place the user wants temporary files in: the tmpfs is chosen beside it only when
    // its budget is asked for as well.
    const char* tmpdir = getenv("TMPDIR");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const int64 requested = requested_tmpfs_budget();
    if ((tmpdir != nullptr && *tmpdir != '\0' && requested < 0) || runtime == nullptr || runtime[0] != '/' ||
        requested == 0)
        return;
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const int parent = open(folder.c_str(), kFolderFlags);
    if (parent < 0)
        return;
    struct statfs fs;
    const bool usable = private_folder(parent) && fstatfs(parent, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
    constexpr const char kTmpfsBaseName[] = "kestrune";
    if (usable && mkdirat(parent, kTmpfsBaseName, 0700) != 0 && errno != EEXIST) {
        close(parent);
        return;
    }
    const int base = usable ? openat(parent, kTmpfsBaseName, kFolderFlags) : -1;
    close(parent);
    if (base < 0)
        return;
    struct statvfs vfs;
    if (!private_folder(base) || fstatvfs(base, &vfs) != 0) {
        close(base);
        return;
    }
    const int64 size = int64(vfs.f_blocks) * int64(vfs.f_frsize);
    const int64 free = int64(vfs.f_bavail) * int64(vfs.f_frsize);
    const int64 room = std::min(requested > 0 ? requested : size / 8, free / 2);
    if (room <= 0) {
        close(base);
        return;
    }
    fBaseFd = base;
    fBaseName = (folder == "/" ? std::string() : folder) + "/" + kTmpfsBaseName;
    fTmpfsRoom = room;
}

void TWorkFolder::ReapFallbacks(const std::string& own) {
    // Every live process holds a lock on its fallback folder; one that nobody holds, and that is not
    // one a process has only just made and not locked yet, belongs to a process that died.
    const std::string prefix = fBaseName.substr(fBaseName.rfind('/') + 1) + "-";
    const time_t now = time(nullptr);
    for (const std::string& name : folder_names(fFallbackParentFd)) {
        if (name == own || name.size() != prefix.size() + 6 || !starts_with(name, prefix.c_str()))
            continue;
        const int fd = openat(fFallbackParentFd, name.c_str(), kFolderFlags);
        if (fd < 0)
            continue;
        struct stat st;
        // Emptied through the descriptor that was checked, so a folder put under the name meanwhile is
        // not touched; only the empty name is removed.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
            now - st.st_mtime > 60 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            empty_folder(fd);
            unlinkat(fFallbackParentFd, name.c_str(), AT_REMOVEDIR);
        }
        close(fd);
    }
}

status_t TWorkFolder::MakeInstance() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string building = kNewInstancePrefix + random_hex(16);
        if (mkdirat(fBaseFd, building.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return status_from_errno(errno);
        }
        const int instance = openat(fBaseFd, building.c_str(), kFolderFlags);
        const int lock = instance < 0 ? -1
                                      : openat(instance, kLockName,
                                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const std::string name = fInstanceName.empty() ? kInstancePrefix + random_hex(16) : fInstanceName;
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
            renameat2(fBaseFd, building.c_str(), fBaseFd, name.c_str(), RENAME_NOREPLACE) == 0) {
            DropHeldFolder();
            if (fInstanceFd >= 0)
                close(fInstanceFd);
            if (fLockFd >= 0)
                close(fLockFd);
            fInstanceFd = instance;
            fLockFd = lock;
            fInstanceName = name;
            return B_OK;
        }
        const int error = errno;
        if (lock >= 0)
            close(lock);
        if (instance >= 0)
            close(instance);
        remove_tree_at(fBaseFd, building.c_str());
        // A fixed name that is taken cannot be had by trying again.
        if (!fInstanceName.empty() || error != EEXIST)
            return status_from_errno(error);
    }
    return B_FILE_EXISTS;
}

bool TWorkFolder::InstanceInPlace() const {
    struct stat named, held;
    return fBaseFd >= 0 && fInstanceFd >= 0 && !fInstanceName.empty() &&
           fstatat(fBaseFd, fInstanceName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fInstanceFd, &held) == 0 && same_node(named, held);
}

status_t TWorkFolder::CheckInstance() {
    if (fBaseFd < 0 || fInstanceName.empty())
        return B_NO_INIT;
    if (InstanceInPlace())
        return B_OK;
    struct stat named;
    if (fstatat(fBaseFd, fInstanceName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
        return B_FILE_EXISTS;
    if (errno != ENOENT)
        return status_from_errno(errno);
    return MakeInstance();
}

bool TWorkFolder::StaysInside(const std::string& path) const {
    if (fPath.empty() || path.compare(0, fPath.size(), fPath) != 0)
        return false;
    // Asked several times for every entry listed: the components are looked at in place.
    size_t start = fPath.size();
    for (;;) {
        const size_t slash = path.find('/', start);
        const size_t length = (slash == std::string::npos ? path.size() : slash) - start;
        if ((length == 1 || length == 2) && path.compare(start, length, "..", length) == 0)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

int TWorkFolder::WalkTo(const std::vector<std::string>& parts, size_t count, bool create) {
    int folder = open_folder_at(fInstanceFd, kWorkFolderName, create);
    for (size_t i = 0; folder >= 0 && i < count; ++i) {
        if (parts[i].empty())
            continue;
        const int next = open_folder_at(folder, parts[i].c_str(), create);
        const int error = errno;
        close(folder);
        folder = next;
        errno = error;
    }
    return folder;
}

int TWorkFolder::HeldFolder(const std::vector<std::string>& parts, bool create) {
    std::string folders = kWorkFolderName;
    for (size_t i = 0; i + 2 < parts.size(); ++i) {
        if (!parts[i].empty())
            folders += "/" + parts[i];
    }
    if (fHeldFd >= 0 && fHeldName == folders)
        return fHeldFd;
    // The whole way in one call; anything else (a folder to make, a link met, no openat2) takes the
    // walk, which gives the same answer and the same error as ever.
    int fd = open_beneath(fInstanceFd, folders);
    if (fd < 0 && !(errno == ENOENT && !create))
        fd = WalkTo(parts, parts.size() - 2, create);
    if (fd < 0)
        return -1;
    DropHeldFolder();
    fHeldFd = fd;
    fHeldName = folders;
    return fd;
}

void TWorkFolder::DropHeldFolder() {
    for (int fd : fHeldShared) {
        if (fd >= 0)
            close(fd);
    }
    fHeldShared.clear();
    if (fHeldFd >= 0)
        close(fHeldFd);
    fHeldFd = -1;
    fHeldName.clear();
}

int TWorkFolder::SharedFolder(int number, bool create) {
    if (size_t(number) < fHeldShared.size() && fHeldShared[size_t(number)] >= 0)
        return fHeldShared[size_t(number)];
    const std::string name = kSharedPrefix + std::to_string(number);
    const int fd = open_folder_at(fHeldFd, name.c_str(), create);
    if (fd < 0)
        return -1;
    if (fHeldShared.size() <= size_t(number))
        fHeldShared.resize(size_t(number) + 1, -1);
    fHeldShared[size_t(number)] = fd;
    return fd;
}

int TWorkFolder::FolderOf(const TKept& kept, const std::vector<std::string>& parts, bool* owned) {
    *owned = kept.shared < 0;
    if (kept.shared < 0)
        return WalkTo(parts, parts.size() - 1, false);
    return HeldFolder(parts, false) < 0 ? -1 : SharedFolder(kept.shared, false);
}

bool TWorkFolder::IndexLinksTo(const std::vector<std::string>& parts, int number) {
    const std::string target = kSharedPrefix + std::to_string(number);
    char read[64];
    const ssize_t length = readlinkat(fHeldFd, parts[parts.size() - 2].c_str(), read, sizeof(read));
    return length == ssize_t(target.size()) && target.compare(0, target.size(), read, size_t(length)) == 0;
}

int TWorkFolder::LinkIndex(const std::string& index, int number) {
    const std::string target = kSharedPrefix + std::to_string(number);
    const std::string shared = kSharedLinkPrefix + std::to_string(number);
    // The index is a hard link to the shared folder's link, which is made when missing; past the
    // most links one file may have (65,000 on ext4), a link of its own.
    auto make = [&](const std::string& name) {
        if (linkat(fHeldFd, shared.c_str(), fHeldFd, name.c_str(), 0) == 0)
            return 0;
        if (errno == ENOENT) {
            if (symlinkat(target.c_str(), fHeldFd, shared.c_str()) != 0 && errno != EEXIST)
                return errno;
            if (linkat(fHeldFd, shared.c_str(), fHeldFd, name.c_str(), 0) == 0)
                return 0;
        }
        if (errno == EMLINK)
            return symlinkat(target.c_str(), fHeldFd, name.c_str()) == 0 ? 0 : errno;
        return errno;
    };
    int error = make(index);
    if (error != EEXIST)
        return error;
    // A link of an earlier try has the name: the new one is made beside it and renamed over it (a
    // rename between two links of one file leaves both, so the temporary goes afterwards). A folder
    // under that name (none of ours) stays, and the entry fails.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temporary = kPartPrefix + random_hex(16);
        error = make(temporary);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        error = renameat(fHeldFd, temporary.c_str(), fHeldFd, index.c_str()) == 0 ? 0 : errno;
        unlinkat(fHeldFd, temporary.c_str(), 0);
        return error;
    }
    return EEXIST;
}

int TWorkFolder::SettleEntry(TPartFile& part, const std::vector<std::string>& parts, int* shared) {
    const std::string& index = parts[parts.size() - 2];
    const std::string& name = parts.back();
    // Entries of equal names go to shared folders of their own, the first free one for each; a name
    // already there (a file of an earlier try) moves it on to the next.
    int& next = fNextShared[fHeldName + "/" + name];
    int number = next;
    int folder = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        folder = SharedFolder(number, true);
        error = folder < 0 ? errno : part.LinkInto(folder, name.c_str());
        if (error == EEXIST)
            ++number;
    }
    if (error != 0) {
        part.Discard();
        return error;
    }
    next = number + 1;
    // The path names the file only once the file is whole and in place.
    error = part.Close();
    if (error == 0)
        error = LinkIndex(index, number);
    if (error != 0) {
        unlinkat(folder, name.c_str(), 0);
        return error;
    }
    *shared = number;
    return 0;
}

int TWorkFolder::PlaceFolder(const std::vector<std::string>& parts, bool* owned) {
    // An entry path's part is made in its archive's folder, which is held open for the next entry.
    *owned = !is_entry_path(parts);
    if (*owned)
        return WalkTo(parts, parts.size() - 1, true);
    // An index under one of the names the archive's folder holds besides indexes is none.
    const std::string& index = parts[parts.size() - 2];
    if (index.starts_with(kSharedPrefix) || index.starts_with(kSharedLinkPrefix) ||
        index.starts_with(kPartPrefix)) {
        errno = EINVAL;
        return -1;
    }
    return HeldFolder(parts, true);
}

int TWorkFolder::Settle(TPartFile& part, const std::vector<std::string>& parts, int* shared) {
    if (is_entry_path(parts))
        return SettleEntry(part, parts, shared);
    int error = part.Replace(part.at, parts.back().c_str());
    if (error != 0) {
        part.Discard();
        return error;
    }
    error = part.Close();
    if (error != 0)
        unlinkat(part.at, parts.back().c_str(), 0);
    return error;
}

bool TWorkFolder::Exists(const std::string& path) {
    std::lock_guard<std::mutex> lock(fLock);
    if (!StaysInside(path))
        return false;
    // Only what this object wrote can be there: the instance folder is its own. So the table answers
    // for the thousands of entries a listing admits, and only an entry written is looked at on disk.
    const std::string relative = path.substr(fPath.size());
    auto found = fKeptAt.find(relative);
    if (found == fKeptAt.end())
        return false;
    const std::vector<std::string> parts = split_path(relative);
    bool owned = false;
    const int folder = FolderOf(*found->second, parts, &owned);
    struct stat st;
    // An entry path's index must still link to the folder that holds its file.
    bool exists = folder >= 0 && fstatat(folder, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  (found->second->shared < 0 || IndexLinksTo(parts, found->second->shared)) &&
                  InstanceInPlace();
    if (owned && folder >= 0)
        close(folder);
    // A link stands for its file on the disk base, which must be there too.
    if (exists && found->second->spilled)
        exists = fSpill->Exists(fSpill->Path() + relative);
    if (exists)
        fKept.splice(fKept.begin(), fKept, found->second);
    else
        Forget(relative);
    return exists;
}

bool TWorkFolder::WasEvicted(const std::string& path) {
    std::lock_guard<std::mutex> lock(fLock);
    return StaysInside(path) && fEvicted.count(path.substr(fPath.size())) != 0;
}

status_t TWorkFolder::Write(const std::string& path, const std::function<status_t(int fd, off_t most)>& write,
                            TArchiveFailure* failure) {
    std::lock_guard<std::mutex> lock(fLock);
    // The writer records its own failure where the caller asked, so that is where a refusal shows.
    TArchiveFailure unasked;
    TArchiveFailure* why = failure != nullptr ? failure : &unasked;
    const status_t status = WriteHere(path, write, off_t(fTmpfsRoom), why);
    // No room on the tmpfs: the disk base takes the entry, as it would have without a tmpfs.
    if (status != B_OK && (status == B_DEVICE_FULL || why->cause == kCauseNoSpace) && fSpill != nullptr &&
        !fSpill->Path().empty() && StaysInside(path))
        return Spill(path.substr(fPath.size()), write, why);
    return status;
}

status_t TWorkFolder::WriteHere(const std::string& path,
                                const std::function<status_t(int fd, off_t most)>& write, off_t most,
                                TArchiveFailure* failure) {
    auto fail = [&](status_t status, const TArchiveFailure& why) {
        if (failure != nullptr)
            *failure = why;
        return status;
    };
    const std::string folderName = fPath.empty() ? fBaseName : fPath.substr(0, fPath.size() - 1);
    if (!StaysInside(path))
        return fail(B_BAD_VALUE, TArchiveFailure(kCauseWorkFolder, path + ": outside the work folder"));
    const status_t instance = CheckInstance();
    if (instance != B_OK)
        return fail(instance, TArchiveFailure(kCauseWorkFolder,
                                              fBaseName + "/" + fInstanceName + ": " +
                                                  (instance == B_FILE_EXISTS ? "replaced by something else"
                                                                             : strerror(errno))));
    const std::string relative = path.substr(fPath.size());
    const std::vector<std::string> parts = split_path(relative);
    const std::string& name = parts.back();
    if (name.empty())
        return fail(B_BAD_VALUE, TArchiveFailure(kCauseWorkFolder, path + ": no file name"));
    bool owned = false;
    const int folder = PlaceFolder(parts, &owned);
    if (folder < 0)
        return fail(status_from_errno(errno), failure_for(errno, folderName));
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned)
                close(fd);
        }
    } folderCloser{folder, owned};
    // Refused before anything is written, rather than after the whole entry. Every folder below the
    // instance lies on its file system, so that is asked once.
    if (fNameMax == 0)
        fNameMax = fpathconf(folder, _PC_NAME_MAX);
    if (fNameMax > 0 && name.size() > size_t(fNameMax))
        return fail(B_NAME_TOO_LONG, TArchiveFailure(kCauseNameTooLong));

    // The bytes go to a file without a name, which is linked under the entry's name once whole: a half
    // file never has a name, and a crash leaves none. That costs half of what a temporary name and a
    // rename cost per entry, which on a disk came to a tenth of a whole archive's play. Where the file
    // system makes no such file, the bytes go to a temporary name that is renamed into place.
    TPartFile part;
    part.at = folder;
    part.fd = make_unnamed_file(folder);
    for (int attempt = 0; attempt < 8 && part.fd < 0; ++attempt) {
        part.temporary = kPartPrefix + random_hex(16);
        part.fd =
            openat(folder, part.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (part.fd < 0 && errno != EEXIST)
            break;
    }
    if (part.fd < 0) {
        part.temporary.clear();
        return fail(status_from_errno(errno), failure_for(errno, folderName));
    }
    status_t status;
    try {
        status = write(part.fd, most);
    } catch (...) {
        // Whatever the writer throws, the half file goes before the exception does.
        part.Discard();
        throw;
    }
    struct stat st;
    const int64 size = fstat(part.fd, &st) == 0 ? int64(st.st_size) : 0;
    if (status != B_OK) {
        part.Discard();
        return status;
    }
    int shared = -1;
    const int error = Settle(part, parts, &shared);
    if (error != 0)
        return fail(status_from_errno(error), failure_for(error, folderName));
    Forget(relative);
    fEvicted.erase(relative);
    fKept.push_front({relative, size, false, shared});
    fKeptAt[relative] = fKept.begin();
    fKeptTotal += size;
    if (fSpill != nullptr)
        fTmpfsTotal += size;
    ++fWritten;
    return B_OK;
}

status_t TWorkFolder::Spill(const std::string& relative,
                            const std::function<status_t(int fd, off_t most)>& write,
                            TArchiveFailure* failure) {
    const std::string there = fSpill->Path() + relative;
    status_t status = fSpill->Write(there, write, failure);
    if (status != B_OK)
        return status;
    // The link is made under a temporary name and put into place, as a file is.
    const std::vector<std::string> parts = split_path(relative);
    bool owned = false;
    const int folder = PlaceFolder(parts, &owned);
    TPartFile part;
    part.at = folder;
    int error = folder < 0 ? errno : EEXIST;
    for (int attempt = 0; folder >= 0 && attempt < 8 && error == EEXIST; ++attempt) {
        part.temporary = kPartPrefix + random_hex(16);
        error = symlinkat(there.c_str(), folder, part.temporary.c_str()) == 0 ? 0 : errno;
    }
    int shared = -1;
    if (error == 0)
        error = Settle(part, parts, &shared);
    if (owned && folder >= 0)
        close(folder);
    if (error != 0) {
        fSpill->Discard(relative);
        if (failure != nullptr)
            *failure = failure_for(error, fPath.substr(0, fPath.size() - 1));
        return status_from_errno(error);
    }
    Forget(relative);
    fEvicted.erase(relative);
    const int64 size = fSpill->SizeOf(relative);
    fKept.push_front({relative, size, true, shared});
    fKeptAt[relative] = fKept.begin();
    fKeptTotal += size;
    ++fWritten;
    if (failure != nullptr)
        *failure = TArchiveFailure();
    return B_OK;
}

int64 TWorkFolder::SizeOf(const std::string& relative) {
    std::lock_guard<std::mutex> lock(fLock);
    auto found = fKeptAt.find(relative);
    return found != fKeptAt.end() ? found->second->size : 0;
}

void TWorkFolder::Discard(const std::string& relative) {
    std::lock_guard<std::mutex> lock(fLock);
    auto found = fKeptAt.find(relative);
    if (found != fKeptAt.end())
        Evict(found->second);
}

void TWorkFolder::Forget(const std::string& relative) {
    auto found = fKeptAt.find(relative);
    if (found == fKeptAt.end())
        return;
    fKeptTotal -= found->second->size;
    if (fSpill != nullptr && !found->second->spilled)
        fTmpfsTotal -= found->second->size;
    fKept.erase(found->second);
    fKeptAt.erase(found);
}

void TWorkFolder::KeepWithin(int64 budget, size_t keep) {
    std::lock_guard<std::mutex> lock(fLock);
    // An archive inside an archive stays while its entries are still to come, or each of them would
    // extract it again; the pins yield only when they alone outgrow the budget, which so holds for the
    // whole tree. Their total is summed over the pins, which are few, not over the kept entries:
    // KeepWithin runs after every extraction, and a walk over thousands of entries each time made a
    // whole archive quadratic.
    int64 pinnedTotal = 0;
    for (const std::string& pinned : fPinned) {
        auto found = fKeptAt.find(pinned);
        if (found != fKeptAt.end())
            pinnedTotal += found->second->size;
    }
    for (;;) {
        const bool overBudget = fKeptTotal > budget;
        if (!overBudget && fTmpfsTotal <= fTmpfsRoom)
            return;
        // The oldest that may go, never one of the last `keep`: one not pinned first; with only the
        // tmpfs over its budget, one on the tmpfs.
        auto oldest = fKept.end();
        for (const bool pinned : {false, true}) {
            if (pinned && pinnedTotal <= budget)
                break;
            size_t position = fKept.size();
            for (auto it = fKept.end(); it != fKept.begin() && position-- > keep;) {
                --it;
                if (fPinned.contains(it->relative) == pinned && (overBudget || !it->spilled)) {
                    oldest = it;
                    break;
                }
            }
            if (oldest != fKept.end())
                break;
        }
        if (oldest == fKept.end())
            return;
        if (fPinned.contains(oldest->relative))
            pinnedTotal -= oldest->size;
        Evict(oldest);
    }
}

void TWorkFolder::Pin(const std::string& path) {
    std::lock_guard<std::mutex> lock(fLock);
    if (StaysInside(path))
        fPinned.insert(path.substr(fPath.size()));
}

void TWorkFolder::Unpin(const std::string& path) {
    std::lock_guard<std::mutex> lock(fLock);
    if (StaysInside(path))
        fPinned.erase(path.substr(fPath.size()));
}

void TWorkFolder::Evict(std::list<TKept>::iterator oldest) {
    const TKept entry = *oldest;
    Forget(entry.relative);
    if (entry.spilled)
        fSpill->Discard(entry.relative);
    if (!InstanceInPlace())
        return;
    const std::vector<std::string> parts = split_path(entry.relative);
    bool owned = false;
    const int folder = FolderOf(entry, parts, &owned);
    if (folder < 0)
        return;
    unlinkat(folder, parts.back().c_str(), 0);
    // The index goes with its file, when it is still the link to it.
    if (entry.shared >= 0 && IndexLinksTo(parts, entry.shared))
        unlinkat(fHeldFd, parts[parts.size() - 2].c_str(), 0);
    if (owned)
        close(folder);
    fEvicted.insert(entry.relative);
}

bool TWorkFolder::RemoveAll(TArchiveFailure* failure) {
    // The entries on the disk base go first: the links to them go with this folder.
    TArchiveFailure spillFailure;
    const bool spillRemoved = fSpill == nullptr || fSpill->RemoveAll(&spillFailure);
    const bool removed = RemoveHere(failure);
    if (!spillRemoved && removed && failure != nullptr)
        *failure = spillFailure;
    return removed && spillRemoved;
}

bool TWorkFolder::RemoveHere(TArchiveFailure* failure) {
    std::lock_guard<std::mutex> lock(fLock);
    fKept.clear();
    fKeptAt.clear();
    fKeptTotal = 0;
    fTmpfsTotal = 0;
    fEvicted.clear();
    fPinned.clear();
    fNextShared.clear();
    DropHeldFolder();
    const size_t written = fWritten;
    fWritten = 0;
    if (fInstanceFd < 0)
        return true;
    // Many entries take long to remove: the instance is renamed to a trash name in the base, through
    // the descriptors held and only while its name is still this folder, and a detached process
    // removes it. The next Write makes the instance again under its own name.
    if (written >= (fSpill != nullptr ? kDetachedRemovalOnTmpfsFrom : kDetachedRemovalFrom) &&
        InstanceInPlace()) {
        const std::string trash = kTrashPrefix + random_hex(16);
        if (renameat2(fBaseFd, fInstanceName.c_str(), fBaseFd, trash.c_str(), RENAME_NOREPLACE) == 0) {
            const bool detached = remove_detached(fBaseFd, trash, fLockFd);
            const bool whole = detached || remove_tree_at(fBaseFd, trash.c_str());
            close(fInstanceFd);
            close(fLockFd);
            fInstanceFd = fLockFd = -1;
            if (!whole && failure != nullptr)
                *failure = TArchiveFailure(kCauseNotRemoved,
                                           fBaseName + "/" + trash + ": the next start removes them");
            return whole;
        }
    }
    // Through the descriptor held, so only this instance's own tree goes, wherever it now lies; its
    // name in the base is removed only while it is still this folder.
    if (!remove_tree_at(fInstanceFd, kWorkFolderName)) {
        if (failure != nullptr)
            *failure = TArchiveFailure(kCauseNotRemoved, "the next start removes them");
        return false;
    }
    if (InstanceInPlace()) {
        unlinkat(fInstanceFd, kLockName, 0);
        unlinkat(fBaseFd, fInstanceName.c_str(), AT_REMOVEDIR);
    }
    return true;
}
