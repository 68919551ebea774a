#pragma once
/// Scoped installation of an alert backend, for tests and for programs that show alerts their own way.

#include <interface/AlertBackend.h>

/// Installs a backend for the lifetime of a scope and puts the previous one back afterwards.
class AlertBackendScope {
public:
    explicit AlertBackendScope(AlertBackend* backend) : fPrevious(set_alert_backend(backend)) {}
    ~AlertBackendScope() { set_alert_backend(fPrevious); }
    AlertBackendScope(const AlertBackendScope&) = delete;
    AlertBackendScope& operator=(const AlertBackendScope&) = delete;

private:
    AlertBackend* fPrevious;
};
