#pragma once
/// Scoped installation of a launcher, for tests and for programs that open things their own way.

#include <app/LaunchBackend.h>
#include <app/Roster.h>

/// Installs a launcher for the lifetime of a scope and puts the previous one back afterwards.
class LaunchBackendScope {
public:
    explicit LaunchBackendScope(LaunchBackend* launcher) : fPrevious(BRoster::SetLauncher(launcher)) {}
    ~LaunchBackendScope() { BRoster::SetLauncher(fPrevious); }
    LaunchBackendScope(const LaunchBackendScope&) = delete;
    LaunchBackendScope& operator=(const LaunchBackendScope&) = delete;

private:
    LaunchBackend* fPrevious;
};
