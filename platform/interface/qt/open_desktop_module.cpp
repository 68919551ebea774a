// The module's entry: the kit's use_desktop() finds it by name and takes the backends it returns.

#include "QtAlertBackend.h"
#include "QtDesktopBackend.h"
#include "QtGuiThread.h"

#include <interface/DesktopModule.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

bool env_set(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Qt ends the process when its platform cannot open the display, so an X display that is named
// but not there is tried first; the program then stays on the terminal. Other platforms
// (offscreen, Wayland) are left to Qt.
bool display_opens() {
    const char* platform = getenv("QT_QPA_PLATFORM");
    bool xcb = platform == nullptr || platform[0] == '\0' || strcmp(platform, "xcb") == 0;
    if (!xcb || (env_set("WAYLAND_DISPLAY") && !env_set("DISPLAY")))
        return true;
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return true;
    using connect_func = void* (*)(const char*, int*);
    using has_error_func = int (*)(void*);
    using disconnect_func = void (*)(void*);
    auto connect = reinterpret_cast<connect_func>(dlsym(library, "xcb_connect"));
    auto has_error = reinterpret_cast<has_error_func>(dlsym(library, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<disconnect_func>(dlsym(library, "xcb_disconnect"));
    bool opens = true;
    if (connect != nullptr && has_error != nullptr && disconnect != nullptr) {
        void* connection = connect(nullptr, nullptr);
        opens = has_error(connection) == 0;
        disconnect(connection);
    }
    dlclose(library);
    // Without X a Wayland display may still serve.
    return opens || env_set("WAYLAND_DISPLAY");
}

void run_on_gui(void (*work)(void*), void* context) {
    QtGuiThread::Get()->Run([work, context] { work(context); });
}

void quit_gui() {
    QtGuiThread::Get()->Quit();
}

} // namespace

extern "C" __attribute__((visibility("default"))) DesktopModule open_desktop_module() {
    if (!display_opens())
        return DesktopModule{nullptr, nullptr, nullptr, nullptr};
    QtGuiThread::Get();
    // Never destroyed: a call that comes after the quit finds them and does nothing.
    static QtAlertBackend* alerts = new QtAlertBackend();
    static QtDesktopBackend* desktop = new QtDesktopBackend();
    return DesktopModule{alerts, desktop, run_on_gui, quit_gui};
}
