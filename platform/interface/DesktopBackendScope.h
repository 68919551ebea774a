#pragma once
/// Scoped installation of a desktop backend, for tests and for programs that bring their own desktop.

#include <interface/DesktopBackend.h>

/// Installs a backend for the lifetime of a scope and puts the previous one back afterwards.
class DesktopBackendScope {
public:
    explicit DesktopBackendScope(DesktopBackend* backend) : fPrevious(set_desktop_backend(backend)) {}
    ~DesktopBackendScope() { set_desktop_backend(fPrevious); }
    DesktopBackendScope(const DesktopBackendScope&) = delete;
    DesktopBackendScope& operator=(const DesktopBackendScope&) = delete;

private:
    DesktopBackend* fPrevious;
};
