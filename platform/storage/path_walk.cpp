/*
 * Cleans and splits path text and opens folders step by step beneath a descriptor.
 * relative_components cuts a relative path into folder part and leaf; open_parent_beneath then
 * walks the folder part one openat at a time, holding a single descriptor of its own and extending
 * the path text alongside it. normalize_path and split_path work on text alone, without asking
 * whether the entries exist.
 */
#include <storage/path_walk.h>

#include <storage/entry_ref.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace storage_private {

namespace {

// Splits at "/" and drops "." and empty components.
std::vector<std::string> components(const std::string& path) {
    // ".." is kept for the callers to judge; "/a//./b/" gives "a" and "b".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    return parts;
}

} // namespace

status_t normalize_path(const char* path, std::string* out) {
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    std::string full;
    if (path[0] != '/') {
        std::vector<char> cwd(256);
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE)
                return status_from_errno(errno);
            cwd.resize(cwd.size() * 2);
        }
        full = cwd.data();
        full += '/';
    }
    full += path;
    std::vector<std::string> kept;
    for (std::string& part : components(full)) {
        // "/a/b/../c" becomes "/a/c"; a ".." with nothing before it is dropped, so "/../x" becomes
        // "/x".
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else {
            kept.push_back(std::move(part));
        }
    }
    std::string result;
    for (const std::string& part : kept)
        result += "/" + part;
    *out = result.empty() ? std::string("/") : result;
    return B_OK;
}

std::string join_path(const std::string& dir, const std::string& leaf) {
    if (leaf.empty() || leaf == ".")
        return dir;
    if (!dir.empty() && dir.back() == '/')
        return dir + leaf;
    return dir + "/" + leaf;
}

void split_path(const std::string& path, std::string* dir, std::string* leaf) {
    // The general split would give the root an empty leaf; with "." join_path turns the pair back
    // into "/".
    if (path == "/") {
        *dir = "/";
        *leaf = ".";
        return;
    }
    size_t slash = path.rfind('/');
    *dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    *leaf = path.substr(slash + 1);
}

status_t relative_components(const char* path, std::string* dirPart, std::string* leaf, bool* isSelf) {
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    std::vector<std::string> parts = components(path);
    // This check comes before the outputs are touched. "a/./b/c" passes it and gives "a/b" and
    // "c".
    for (const std::string& part : parts) {
        if (part == "..")
            return B_BAD_VALUE;
    }
    dirPart->clear();
    leaf->clear();
    *isSelf = parts.empty();
    if (parts.empty())
        return B_OK;
    for (size_t i = 0; i + 1 < parts.size(); i++)
        *dirPart = dirPart->empty() ? parts[i] : *dirPart + "/" + parts[i];
    *leaf = parts.back();
    return B_OK;
}

status_t open_parent_beneath(int dirFd, const std::string& dirPath, const char* path, int* parentFd,
                             std::string* parentPath, std::string* leaf, bool* isSelf) {
    if (dirFd < 0)
        return B_NO_INIT;
    std::string dirPart;
    status_t status = relative_components(path, &dirPart, leaf, isSelf);
    if (status != B_OK)
        return status;
    // The walk closes each descriptor as it moves on, so it starts from a duplicate and dirFd
    // stays open for its owner. With no folders to walk, the duplicate itself is handed out.
    int fd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return status_from_errno(errno);
    std::string walked = dirPath;
    for (const std::string& part : components(dirPart)) {
        // O_NOFOLLOW on every folder on the way: a planted link ends the walk instead of leading out.
        int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        // The old folder is closed whether or not the next one opened, so a failed step leaves no
        // descriptor behind.
        close_fd(fd);
        if (next < 0)
            return error == ELOOP ? B_NOT_A_DIRECTORY : status_from_errno(error);
        fd = next;
        walked = join_path(walked, part);
    }
    *parentFd = fd;
    *parentPath = walked;
    return B_OK;
}

void close_fd(int fd) {
    if (fd < 0)
        return;
    int saved = errno;
    close(fd);
    errno = saved;
}

status_t make_ref(int dirFd, const std::string& dirPath, const char* name, entry_ref* ref) {
    // Both steps that can fail come before the fields are assigned; device and inode are those of
    // the folder, not of the entry.
    struct stat st;
    if (fstat(dirFd, &st) != 0)
        return status_from_errno(errno);
    status_t status = ref->set_name(name);
    if (status != B_OK)
        return status;
    ref->device = st.st_dev;
    ref->directory = st.st_ino;
    ref->directory_path = dirPath;
    return B_OK;
}

} // namespace storage_private
