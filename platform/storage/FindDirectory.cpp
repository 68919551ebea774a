#include <storage/FindDirectory.h>

#include <storage/Directory.h>
#include <storage/Path.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return B_ENTRY_NOT_FOUND;
    *out = found->pw_dir;
    return B_OK;
}

// The private base: made 0700 when missing, then checked through a descriptor opened without
// following a link, so that what is checked is what exists at that name.
status_t private_temp_folder(std::string* out) {
    std::string base;
    if (!absolute_env("TMPDIR", &base))
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string path = (base == "/" ? std::string() : base) + "/kestrune-" + std::to_string(geteuid());
    bool created = mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return status_from_errno(errno);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? status_t(B_NOT_A_DIRECTORY) : status_from_errno(errno);
    struct stat st;
    status_t status = B_OK;
    if (fstat(fd, &st) != 0)
        status = status_from_errno(errno);
    else if (!S_ISDIR(st.st_mode))
        status = B_NOT_A_DIRECTORY;
    else if (st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        status = B_NOT_ALLOWED;
    // A strict umask may have taken the owner's bits off the folder just made.
    else if (created && (st.st_mode & 0700) != 0700 && fchmod(fd, 0700) != 0)
        status = status_from_errno(errno);
    close(fd);
    if (status != B_OK)
        return status;
    *out = path;
    return B_OK;
}

status_t find_path(directory_which which, bool createIt, std::string* out) {
    status_t status;
    switch (which) {
    case B_COMMON_TEMP_DIRECTORY:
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
    if (status == B_OK && createIt)
        status = create_directory(out->c_str(), 0700);
    return status;
}

} // namespace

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
    if (size >= size_t(length))
        return B_NAME_TOO_LONG;
    memcpy(buffer, path.Path(), size + 1);
    return B_OK;
}
