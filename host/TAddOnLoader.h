#pragma once
/// Loads input add-ons (shared objects exporting NewPlugin) and owns their objects and images.

#include <plugin/api/InputPlugin.h>

#include <string>
#include <vector>

/// One loaded add-on: its image, the object NewPlugin made, and where it came from.
struct TAddOn {
    std::string path;
    void* image = nullptr;
    InputPlugin* plugin = nullptr;
};

/// Owns the loaded add-ons. Objects are destroyed before their images are unloaded, so no code is
/// unmapped while an object made by it lives.
class TAddOnLoader {
public:
    TAddOnLoader() = default;
    ~TAddOnLoader();
    TAddOnLoader(const TAddOnLoader&) = delete;
    TAddOnLoader& operator=(const TAddOnLoader&) = delete;

    /// The default add-on folder of the running program: <prefix>/bin/<program> finds
    /// <prefix>/lib/kestrune/add-ons, in an install and in the build tree, which is laid out the same.
    /// Empty when the program's own path is unknown.
    static std::string DefaultFolder();

    /// Loads the image at path (RTLD_NOW | RTLD_LOCAL) and creates its object. On failure error
    /// tells which step failed: the image cannot be opened, it has no NewPlugin, NewPlugin gave no
    /// object, or the add-on speaks another contract version.
    status_t Load(const std::string& path, std::string& error);
    /// Loads every "*.so" in folder, in name order; one message per add-on that failed goes to
    /// errors. B_ENTRY_NOT_FOUND when the folder cannot be read.
    status_t LoadFolder(const std::string& folder, std::vector<std::string>& errors);
    /// Destroys every object, newest first, then unloads the images.
    void UnloadAll();

    /// The loaded add-ons in load order.
    const std::vector<TAddOn>& AddOns() const { return fAddOns; }
    /// The add-on objects in load order.
    std::vector<InputPlugin*> Plugins() const;

private:
    std::vector<TAddOn> fAddOns;
};
