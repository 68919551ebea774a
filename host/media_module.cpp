/*
 * Loads the media module on the first call of a function below and passes each call on through the
 * table of function pointers the module hands out. The functions share what media() keeps: that
 * table, or the text of why there is none. The sink makers copy that text into error, while the
 * two bool functions just answer false.
 */
#include <host/media_module.h>

#include <host/media_module_api.h>

#include <storage/FindDirectory.h>

#include <dlfcn.h>
#include <mutex>

namespace {

struct TLoadedMedia {
    const TMediaEntryPoints* entryPoints = nullptr;
    std::string problem;
};

// Loaded once, on first use, and never unloaded: a sink or a picture reader may be in use until the
// process ends.
const TLoadedMedia& media() {
    static TLoadedMedia loaded;
    static std::once_flag once;
    // A failed load also returns normally, so it counts as done: it is not tried again, and later
    // calls find the same problem.
    std::call_once(once, [] {
        const std::string path = path_beside_platform(kMediaModuleName);
        // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, not at some
        // later call. RTLD_LOCAL keeps the module's symbols out of the lookup for images loaded
        // afterwards.
        void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (image == nullptr) {
            const char* why = dlerror();
            loaded.problem = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
            return;
        }
        auto entryPoints = reinterpret_cast<media_entry_points_func>(dlsym(image, kMediaEntryPointsSymbol));
        if (entryPoints == nullptr) {
            loaded.problem = path + " has no " + kMediaEntryPointsSymbol;
            return;
        }
        loaded.entryPoints = entryPoints();
    });
    return loaded;
}

} // namespace

std::unique_ptr<TAudioSink> make_alsa_sink(const std::string& device, std::string& error) {
    if (media().entryPoints == nullptr) {
        error = media().problem;
        return nullptr;
    }
    // The table hands out a bare pointer made with new; wrapping it at once gives it an owner.
    return std::unique_ptr<TAudioSink>(media().entryPoints->makeAlsaSink(device));
}

bool alsa_device_available(const std::string& device) {
    return media().entryPoints != nullptr && media().entryPoints->alsaDeviceAvailable(device);
}

std::unique_ptr<TAudioSink> make_wav_sink(const std::string& folder, const std::string& bits,
                                          std::string& error) {
    if (media().entryPoints == nullptr) {
        error = media().problem;
        return nullptr;
    }
    return std::unique_ptr<TAudioSink>(media().entryPoints->makeWavSink(folder, bits));
}

bool embedded_picture_of(const std::string& path, std::string& bytes, std::string& suffix) {
    return media().entryPoints != nullptr && media().entryPoints->readEmbeddedPicture(path, bytes, suffix);
}
