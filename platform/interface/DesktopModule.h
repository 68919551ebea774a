#pragma once
/// The contract between the kit and a desktop module: a shared object, loaded on demand, that
/// brings an alert backend and a desktop backend for a real desktop. Only programs that ask for the
/// desktop load one, so the others never load its toolkit.

class AlertBackend;
class DesktopBackend;

/// What a module hands over. The backends live until the process ends; after quit they are no
/// longer installed.
struct DesktopModule {
    AlertBackend* alerts;
    DesktopBackend* desktop;
    /// Runs work(context) on the toolkit's own thread and waits for it.
    void (*run)(void (*work)(void*), void* context);
    /// Ends the toolkit on its own thread and waits for that thread to end.
    void (*quit)();
};

/// The module's one exported function: starts the desktop and returns its backends, or null
/// backends when no display can be opened.
using open_desktop_module_func = DesktopModule (*)();
inline constexpr const char* kOpenDesktopModuleSymbol = "open_desktop_module";
