#include <base/file_helpers.h>

#include <base/path_string.h>

#include <app/Application.h>
#include <app/Message.h>
#include <app/Roster.h>
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/File.h>
#include <storage/FindDirectory.h>
#include <storage/Node.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vornak {

namespace {

const char* const kLibraryFolder = "VORNAK";

// The running executable's path; be_app knows it when there is an application object, the kernel
// knows it always (an add-on may run in a host that has none).
bool app_path(BPath* path) {
    if (be_app != nullptr) {
        app_info info;
        if (be_app->GetAppInfo(&info) == B_OK && path->SetTo(&info.ref) == B_OK)
            return true;
    }
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    return path->SetTo(buffer) == B_OK;
}

// Appends `folder` (nothing when null), creates it with its parents, appends `name`. The result of
// creating the folder is not examined: setting the entry reports what matters. A part that cannot be
// appended unsets the path, so that no entry is ever set in a folder other than the one asked for.
void append_created_folder_and_name(BPath* path, const char* folder, const char* name) {
    if (folder != nullptr && folder[0] != '\0' && path->Append(folder) != B_OK) {
        path->Unset();
        return;
    }
    create_directory(path->Path(), 0777);
    if (path->Append(name) != B_OK)
        path->Unset();
}

// Runs cp with each path as one whole operand: an argument vector and no shell, so no character of a
// path is syntax, and "--" before the operands, so a leading "-" is never an option.
void run_cp(const std::string& source, const std::string& target) {
    std::vector<char> program{'c', 'p', '\0'};
    std::vector<char> endOfOptions{'-', '-', '\0'};
    std::vector<char> from(source.begin(), source.end());
    from.push_back('\0');
    std::vector<char> to(target.begin(), target.end());
    to.push_back('\0');
    char* argv[] = {program.data(), endOfOptions.data(), from.data(), to.data(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0)
        return;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void copy_each_attribute(BNode& from, BNode& to) {
    char name[B_ATTR_NAME_LENGTH];
    from.RewindAttrs();
    while (from.GetNextAttrName(name) == B_OK) {
        attr_info info;
        if (from.GetAttrInfo(name, &info) != B_OK || info.size < 0)
            continue;
        // Never empty, so that even a zero-length value has a real buffer behind it.
        std::vector<char> value(size_t(info.size) + 1);
        ssize_t read = from.ReadAttr(name, info.type, 0, value.data(), size_t(info.size));
        if (read < 0 || read != info.size)
            continue;
        to.WriteAttr(name, info.type, 0, value.data(), size_t(info.size));
    }
}

} // namespace

bool get_entry(const char* name, BEntry* entry, TBaseDir base, const char* folder) {
    if (name == nullptr || name[0] == '\0' || entry == nullptr)
        return false;
    if (name[0] == '/') {
        entry->SetTo(name);
        return true;
    }
    BPath path;
    switch (base) {
    case BASE_DIR_SPECIFIED:
        if (folder == nullptr || path.SetTo(folder, nullptr, true) != B_OK)
            return false;
        if (path.Append(name) != B_OK)
            return false;
        return entry->SetTo(path.Path()) == B_OK;
    case BASE_DIR_APP: {
        BPath executable;
        if (!app_path(&executable) || executable.GetParent(&path) != B_OK)
            return false;
        append_created_folder_and_name(&path, folder, name);
        return path.Path() != nullptr && entry->SetTo(path.Path()) == B_OK;
    }
    case BASE_DIR_SETTINGS:
        if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, true, nullptr) != B_OK)
            return false;
        path.Append(kLibraryFolder);
        append_created_folder_and_name(&path, folder, name);
        // Set even when the path could not be built: the entry is then unset rather than left naming
        // whatever it named before. The result is true either way.
        entry->SetTo(path.Path());
        return true;
    default:
        return true;
    }
}

status_t copy_file(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr)
        return B_ERROR;
    BFile from(source, B_READ_ONLY);

    // The target is built at whatever length it needs: cutting it to a fixed buffer would copy to a
    // different file than the one named.
    std::string target = destination;
    struct stat st;
    if (stat(destination, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (target.back() != '/')
            target += '/';
        target += extract_file_name(source);
    }
    run_cp(source, target);

    BFile to(target.c_str(), B_READ_WRITE);
    if (to.InitCheck() != B_OK)
        return B_ERROR;
    if (from.InitCheck() == B_OK)
        copy_each_attribute(from, to);
    return B_OK;
}

bool get_ref(const entry_ref& dir, const char* name, entry_ref* out) {
    BDirectory folder(&dir);
    BEntry entry(&folder, name);
    entry_ref ref;
    if (out != nullptr && entry.GetRef(&ref) == B_OK)
        *out = ref;
    return true;
}

bool get_save_ref(const BMessage* reply, entry_ref* out) {
    entry_ref dir;
    const char* name = nullptr;
    // Only a save panel's reply is meant to come here; anything lacking a field leaves *out alone.
    if (reply != nullptr && reply->FindRef("directory", &dir) == B_OK &&
        reply->FindString("name", &name) == B_OK && name != nullptr)
        get_ref(dir, name, out);
    return true;
}

BPath path_for_ref(const entry_ref* ref) {
    BPath path;
    if (ref == nullptr)
        return path;
    BEntry entry(ref);
    entry.GetPath(&path);
    return path;
}

} // namespace vornak
