/*
 * Works out where per-user folders lie, and where a file next to the platform's own binary would
 * be. Both find_directory forms go through find_path, which takes folders from the environment or
 * the password database and has missing ones made on request. The temporary folder takes a
 * stricter way through open_private_temp_folder, which makes it or checks an existing one and
 * hands out an open descriptor.
 */
#include <storage/FindDirectory.h>

#include <storage/Directory.h>
#include <storage/Path.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An environment folder counts only when it is set and absolute, as the XDG rules say.
bool absolute_env(const char* name, std::string* out) {
    const char* value = getenv(name);
    // An empty value fails this test as well, since its first character is the terminating zero;
    // out is then left unchanged.
    if (value == nullptr || value[0] != '/')
        return false;
    *out = value;
    return true;
}

status_t home_folder(std::string* out) {
    if (absolute_env("HOME", out))
        return B_OK;
    std::vector<char> buffer(4096);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found null, so both are tested. The strings
    // of entry lie inside buffer and must be copied out before it goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return B_ENTRY_NOT_FOUND;
    *out = found->pw_dir;
    return B_OK;
}

} // namespace

status_t open_private_temp_folder(std::string* path, int* fd, std::string* problem) {
    if (path == nullptr || fd == nullptr)
        return B_BAD_VALUE;
    std::string base;
    if (!absolute_env("TMPDIR", &base))
        base = "/tmp";
    // Turns "/var/tmp//" into "/var/tmp" but leaves a lone "/"; that is replaced by an empty
    // string below, so the result does not begin with two slashes.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder =
        (base == "/" ? std::string() : base) + "/kestrune-" + std::to_string(geteuid());
    *path = folder;
    // By now path is filled in, so a caller can name the folder along with the reason even when
    // the call fails.
    auto fail = [&](status_t status, const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        return status;
    };
    // An existing folder is accepted at this point and must pass the checks below. Remembering who
    // made it matters later, as only a folder made here has its mode mended.
    const bool created = mkdir(folder.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return fail(status_from_errno(errno), std::string("cannot be made: ") + strerror(errno));
    // Checked through a descriptor opened without following a link, so that what is checked is what
    // exists at that name, and what the caller goes on using.
    const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        // Saved at once, because the lstat below may overwrite errno. That lstat serves only to
        // tell a link from another non-folder in the message.
        const int error = errno;
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail(B_NOT_A_DIRECTORY, "is a link");
        if (error == ENOTDIR || error == ELOOP)
            return fail(B_NOT_A_DIRECTORY, "is not a folder");
        return fail(status_from_errno(error), std::string("cannot be opened: ") + strerror(error));
    }
    struct stat st;
    status_t status = B_OK;
    std::string why;
    if (fstat(opened, &st) != 0) {
        status = status_from_errno(errno);
        why = std::string("cannot be examined: ") + strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        status = B_NOT_A_DIRECTORY;
        why = "is not a folder";
    } else if (st.st_uid != geteuid()) {
        // The base may be a folder shared by all users, where another user can already have made
        // something under this name.
        status = B_NOT_ALLOWED;
        why = "is owned by user " + std::to_string(st.st_uid) + ", not by " + std::to_string(geteuid());
    } else if ((st.st_mode & 077) != 0) {
        // Any right for group or others is enough to refuse: 0755 & 077 is 055, while 0700 & 077
        // is 0.
        char mode[8];
        snprintf(mode, sizeof(mode), "%04o", unsigned(st.st_mode & 07777));
        status = B_NOT_ALLOWED;
        why = std::string("has mode ") + mode + ", open to group or others";
    } else if (created && (st.st_mode & 0700) != 0700 && fchmod(opened, 0700) != 0) {
        // A strict umask may have taken the owner's bits off the folder just made.
        status = status_from_errno(errno);
        // The fchmod runs inside the condition, so this is reached only when it fails. Under a
        // umask of 0277 the new folder has mode 0500, which lacks an owner bit and sets it off.
        why = std::string("cannot be made usable: ") + strerror(errno);
    }
    if (status != B_OK) {
        close(opened);
        return fail(status, why);
    }
    *fd = opened;
    return B_OK;
}

namespace {

status_t private_temp_folder(std::string* out) {
    int fd = -1;
    const status_t status = open_private_temp_folder(out, &fd, nullptr);
    // Only the path is wanted here, so the descriptor is closed again.
    if (status == B_OK)
        close(fd);
    return status;
}

status_t find_path(directory_which which, bool createIt, std::string* out) {
    status_t status;
    switch (which) {
    case B_COMMON_TEMP_DIRECTORY:
        // Returns directly: this folder is made whatever createIt says, and create_directory would
        // not check its owner or mode.
        return private_temp_folder(out);
    case B_USER_DIRECTORY:
        status = home_folder(out);
        break;
    case B_USER_SETTINGS_DIRECTORY:
        if (absolute_env("XDG_CONFIG_HOME", out)) {
            status = B_OK;
        } else {
            status = home_folder(out);
            if (status == B_OK)
                *out += "/.config";
        }
        break;
    default:
        return B_BAD_VALUE;
    }
    // Without createIt the path is returned even if nothing exists there. The mode 0700 also
    // applies to missing folders above it.
    if (status == B_OK && createIt)
        status = create_directory(out->c_str(), 0700);
    return status;
}

} // namespace

// The volume is ignored; the answer depends only on the user and the environment.
status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*) {
    if (path == nullptr)
        return B_BAD_VALUE;
    std::string found;
    status_t status = find_path(which, createIt, &found);
    if (status != B_OK)
        return status;
    return path->SetTo(found.c_str());
}

status_t find_directory(directory_which which, dev_t, bool createIt, char* buffer, int32 length) {
    if (buffer == nullptr || length <= 0)
        return B_BAD_VALUE;
    BPath path;
    status_t status = find_directory(which, &path, createIt, nullptr);
    if (status != B_OK)
        return status;
    size_t size = strlen(path.Path());
    // length counts the terminating zero, so a path of 10 characters needs a length of at least
    // 11. Nothing is copied when it does not fit.
    if (size >= size_t(length))
        return B_NAME_TOO_LONG;
    memcpy(buffer, path.Path(), size + 1);
    return B_OK;
}

std::string path_beside_platform(const char* name) {
    Dl_info info;
    // Looks up which loaded binary contains this very function, be it a shared library or the
    // program itself.
    if (dladdr(reinterpret_cast<void*>(&path_beside_platform), &info) == 0 || info.dli_fname == nullptr)
        return name;
    const std::string platform = info.dli_fname;
    const size_t slash = platform.rfind('/');
    // The slash is kept, so /opt/app/lib/x.so gives /opt/app/lib/ plus name. A binary known
    // without a folder gives the bare name, as a failed lookup does.
    return slash == std::string::npos ? std::string(name) : platform.substr(0, slash + 1) + name;
}
