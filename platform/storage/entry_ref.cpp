/*
 * Identifies an entry by its folder's device and inode plus a leaf name, and keeps the folder's
 * path as text beside them. set_path fills all of these from an absolute path and path() joins the
 * text again. The object owns name, a strdup copy released with free.
 */
#include <storage/entry_ref.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

entry_ref::entry_ref() : device(-1), directory(ino_t(-1)), name(nullptr) {}

// directory_path stays empty here, so path() returns an empty string.
entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
    : device(device), directory(directory), name(name ? strdup(name) : nullptr) {}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(other.name ? strdup(other.name) : nullptr),
      directory_path(other.directory_path) {}

entry_ref::~entry_ref() {
    free(name);
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
    if (this == &other)
        return *this;
    device = other.device;
    directory = other.directory;
    set_name(other.name);
    directory_path = other.directory_path;
    return *this;
}

// Copies before freeing, so newName may be the current name and a failure keeps the old one.
status_t entry_ref::set_name(const char* newName) {
    char* copy = nullptr;
    if (newName != nullptr) {
        copy = strdup(newName);
        if (copy == nullptr)
            return B_NO_MEMORY;
    }
    free(name);
    name = copy;
    return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const {
    if (device != other.device || directory != other.directory)
        return false;
    // Two unset names are equal; strcmp must not receive null.
    if (name == nullptr || other.name == nullptr)
        return name == other.name;
    return strcmp(name, other.name) == 0;
}

std::string entry_ref::path() const {
    if (name == nullptr || directory_path.empty())
        return std::string();
    if (strcmp(name, ".") == 0)
        return directory_path;
    if (directory_path == "/")
        return "/" + std::string(name);
    return directory_path + "/" + name;
}

status_t entry_ref::set_path(const char* path) {
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    std::string full(path);
    // "/a//" becomes "/a", while "/" keeps its only character.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    std::string folder;
    std::string leaf;
    if (full == "/") {
        folder = "/";
        leaf = ".";
    } else {
        size_t slash = full.rfind('/');
        // "/a/b" splits into "/a" and "b", and "/a" into "/" and "a".
        folder = slash == 0 ? "/" : full.substr(0, slash);
        leaf = full.substr(slash + 1);
    }
    struct stat st;
    // Only the folder must exist; the leaf is not looked up.
    if (stat(folder.c_str(), &st) != 0)
        return status_from_errno(errno);
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    status_t status = set_name(leaf.c_str());
    if (status != B_OK)
        return status;
    device = st.st_dev;
    directory = st.st_ino;
    directory_path = folder;
    return B_OK;
}
