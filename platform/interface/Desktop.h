#pragma once
/// Chooses the desktop for a program that shows windows.
///
/// The kit starts without one: alerts go to the terminal, the screen and fonts are the headless
/// desktop's. A program that wants real windows calls use_desktop() once; when a display is there
/// (DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen for tests) and the desktop module was
/// built, the module is loaded and its backends installed. Programs that never call it never load
/// the module's toolkit.

#include <functional>

/// Installs the desktop's backends when a display and the module are there; true when it did (or
/// had already). Otherwise changes nothing and returns false. Safe to call from any thread.
bool use_desktop();

/// Ends the desktop a program took: the toolkit's windows that are left go, its application object
/// is destroyed on the toolkit's own thread, and that thread ends before this returns; alerts go to
/// the terminal again and the desktop questions to the headless desktop. A program calls it once its
/// windows are gone and before it exits, so that nothing of the toolkit is still running while the
/// process tears down. The desktop cannot be taken again afterwards. Does nothing without one.
void quit_desktop();

/// True when the desktop backends are installed.
bool desktop_in_use();

/// True when this build has a desktop module to load.
bool desktop_module_built();

/// Runs `work` on the desktop toolkit's own thread and waits for it: for code that touches the
/// toolkit itself (tests that press its keys). False, without running it, when no desktop is in use.
bool run_on_desktop_thread(const std::function<void()>& work);
