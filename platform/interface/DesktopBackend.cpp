/*
 * Keeps the one pointer that decides who answers desktop questions. Null stands for the headless
 * backend, which is built on first need, so desktop_backend() works even during static
 * initialisation.
 */
#include <interface/DesktopBackend.h>

#include <interface/HeadlessDesktopBackend.h>

#include <atomic>

namespace {

DesktopBackend* headless_backend() {
    // Never destroyed: fonts may still be measured while static objects are torn down.
    static DesktopBackend* backend = new HeadlessDesktopBackend();
    return backend;
}

std::atomic<DesktopBackend*> sBackend{nullptr};

} // namespace

DesktopBackend::~DesktopBackend() {}

WindowPeer* DesktopBackend::CreateWindowPeer(const BMessenger&) {
    return nullptr;
}

std::unique_ptr<BBitmap> DesktopBackend::StandardIcon(standard_icon, int32) {
    return nullptr;
}

DesktopBackend* set_desktop_backend(DesktopBackend* backend) {
    // A single atomic exchange, so of two threads installing at once neither misses the other's
    // backend.
    DesktopBackend* previous = sBackend.exchange(backend);
    return previous != nullptr ? previous : headless_backend();
}

DesktopBackend* desktop_backend() {
    DesktopBackend* backend = sBackend.load();
    return backend != nullptr ? backend : headless_backend();
}
