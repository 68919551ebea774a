/*
 * Turns shared objects on disk into live plug-in objects and keeps each one paired with its image
 * in a single vector. LoadFolder hands paths to Load one at a time, and Load appends an entry only
 * after its last check passes, so a refused add-on leaves nothing behind in the vector. Teardown
 * walks the same vector backwards. No lock guards it, so callers must not load and unload from
 * several threads at once.
 */
#include <host/TAddOnLoader.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

std::string TAddOnLoader::DefaultFolder() {
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    self[length] = '\0';
    const std::filesystem::path bin = std::filesystem::path(self).parent_path();
    return (bin / KESTRUNE_ADDON_DIR_RELATIVE).lexically_normal().string();
}

TAddOnLoader::~TAddOnLoader() {
    UnloadAll();
}

status_t TAddOnLoader::Load(const std::string& path, std::string& error) {
    void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        const char* why = dlerror();
        error = "cannot open add-on " + path + ": " + (why != nullptr ? why : "unknown error");
        return B_ERROR;
    }
    dlerror();
    auto newPlugin = reinterpret_cast<NewPluginFunc>(dlsym(image, "NewPlugin"));
    if (newPlugin == nullptr) {
        error = "add-on " + path + " has no NewPlugin entry point";
        dlclose(image);
        return B_NAME_NOT_FOUND;
    }
    PluginConstructorStruct construct{};
    // Stays 0 unless the add-on writes its own version, which is compared once construction has
    // succeeded.
    construct.version = 0;
    construct.hostVersion = kInputPluginVersion;
    InputPlugin* plugin = nullptr;
    try {
        plugin = newPlugin(&construct);
    } catch (...) {
        // An add-on must not throw across its boundary; treat it as a failed construction.
        plugin = nullptr;
    }
    if (plugin == nullptr) {
        error = "add-on " + path + " failed to create its plug-in object";
        dlclose(image);
        return B_ERROR;
    }
    if (construct.version != kInputPluginVersion) {
        error = "add-on " + path + " speaks contract version " + std::to_string(construct.version) +
                ", this host speaks " + std::to_string(kInputPluginVersion);
        // Nothing but the destructor is called on it: it leads the operations in every version.
        delete plugin;
        dlclose(image);
        return B_BAD_VALUE;
    }
    fAddOns.push_back(TAddOn{path, image, plugin});
    return B_OK;
}

status_t TAddOnLoader::LoadFolder(const std::string& folder, std::vector<std::string>& errors) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return B_ENTRY_NOT_FOUND;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The size test comes first because size() - 3 would wrap for shorter names. "a.so"
        // passes; ".so" and "libx.so.1" do not.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && name[0] != '.') {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes it repeatable, with "B.so" before "a.so".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string error;
        std::string path = folder;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        // A failure does not stop the rest, and B_OK is returned even if every add-on failed, so
        // callers must look at errors.
        if (Load(path + name, error) != B_OK) {
            errors.push_back(error);
        }
    }
    return B_OK;
}

void TAddOnLoader::UnloadAll() {
    for (auto it = fAddOns.rbegin(); it != fAddOns.rend(); ++it) {
        delete it->plugin;
        it->plugin = nullptr;
    }
    for (auto it = fAddOns.rbegin(); it != fAddOns.rend(); ++it) {
        dlclose(it->image);
    }
    // Makes a second call harmless, as when the destructor follows an explicit UnloadAll.
    fAddOns.clear();
}

std::vector<InputPlugin*> TAddOnLoader::Plugins() const {
    // The pointers are borrowed and dangle after UnloadAll.
    std::vector<InputPlugin*> plugins;
    for (const TAddOn& addOn : fAddOns) {
        plugins.push_back(addOn.plugin);
    }
    return plugins;
}
