/*
 * Switches the program between its default backends and a real desktop. use_desktop() loads a
 * shared object, checks the four pointers it hands over and installs its two backends;
 * quit_desktop() takes them out again and ends the toolkit. The state moves one way, from unused
 * to in use to quit, and sLock guards the static variables that record it.
 */
#include <interface/Desktop.h>

#include <interface/AlertBackend.h>
#include <interface/DesktopBackend.h>
#include <interface/DesktopModule.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

std::mutex sLock;
bool sInUse = false;
// Set by quit_desktop() and never cleared, so a later use_desktop() returns false.
bool sQuit = false;
void (*sRun)(void (*)(void*), void*) = nullptr;
void (*sQuitModule)() = nullptr;

bool display_present() {
    auto set = [](const char* name) {
        const char* value = getenv(name);
        // A variable that is set but empty counts as absent.
        return value != nullptr && value[0] != '\0';
    };
    const char* platform = getenv("QT_QPA_PLATFORM");
    return set("DISPLAY") || set("WAYLAND_DISPLAY") ||
           (platform != nullptr && strcmp(platform, "offscreen") == 0);
}

// The module sits beside this library (both are built into lib/ and installed there).
std::string module_path() {
    Dl_info info;
    // Asks the dynamic loader which file holds use_desktop(): for /opt/lib/libkit.so the result is
    // /opt/lib/ followed by KESTRUNE_DESKTOP_MODULE.
    if (dladdr(reinterpret_cast<void*>(&use_desktop), &info) == 0 || info.dli_fname == nullptr)
        return KESTRUNE_DESKTOP_MODULE;
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + KESTRUNE_DESKTOP_MODULE;
}

} // namespace

bool desktop_module_built() {
#ifdef KESTRUNE_HAVE_DESKTOP_MODULE
    return true;
#else
    return false;
#endif
}

bool use_desktop() {
    std::lock_guard<std::mutex> guard(sLock);
    if (sInUse)
        return true;
    if (sQuit || !desktop_module_built() || !display_present())
        return false;
    // The module is never unloaded: its toolkit keeps threads and handlers to the end.
    void* image = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr)
        return false;
    auto open = reinterpret_cast<open_desktop_module_func>(dlsym(image, kOpenDesktopModuleSymbol));
    if (open == nullptr)
        return false;
    DesktopModule module = open();
    // Nothing is installed unless all four pointers are there, so after a failure here a later
    // call can try again.
    if (module.alerts == nullptr || module.desktop == nullptr || module.run == nullptr ||
        module.quit == nullptr)
        return false;
    sRun = module.run;
    sQuitModule = module.quit;
    set_alert_backend(module.alerts);
    set_desktop_backend(module.desktop);
    sInUse = true;
    return true;
}

void quit_desktop() {
    void (*quit)() = nullptr;
    {
        std::lock_guard<std::mutex> guard(sLock);
        if (!sInUse)
            return;
        set_alert_backend(nullptr);
        set_desktop_backend(nullptr);
        quit = sQuitModule;
        sRun = nullptr;
        sInUse = false;
        sQuit = true;
    }
    // Outside the lock: a job still running on the toolkit's thread may ask whether a desktop is
    // in use.
    quit();
}

bool run_on_desktop_thread(const std::function<void()>& work) {
    void (*run)(void (*)(void*), void*);
    {
        std::lock_guard<std::mutex> guard(sLock);
        // Copied under the lock but called outside it: the work may call desktop_in_use(), which
        // needs the same lock, while this thread waits.
        run = sRun;
    }
    if (run == nullptr)
        return false;
    // The module takes a plain function pointer, so work travels as the context. Its address stays
    // valid because run waits.
    run([](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
        const_cast<std::function<void()>*>(&work));
    return true;
}

bool desktop_in_use() {
    std::lock_guard<std::mutex> guard(sLock);
    return sInUse;
}
