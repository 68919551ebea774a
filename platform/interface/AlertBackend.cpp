/*
 * Holds the process-wide choice of alert backend in one atomic pointer. Null in it stands for the
 * terminal backend, so installing and looking up both turn null into that fallback and hand
 * callers a usable pointer.
 */
#include <interface/AlertBackend.h>

#include <interface/InterfaceDefs.h>
#include <interface/TerminalAlertBackend.h>

#include <atomic>

namespace {

AlertBackend* terminal_backend() {
    // Never destroyed: an alert may still be shown while static objects are torn down.
    static AlertBackend* backend = new TerminalAlertBackend();
    return backend;
}

std::atomic<AlertBackend*> sBackend{nullptr};

} // namespace

int32 AlertRequest::DefaultAnswer() const {
    // Bounded by both vectors, so a shortcut without a matching label is never the answer.
    for (size_t i = 0; i < shortcuts.size() && i < labels.size(); i++) {
        if (shortcuts[i] == B_ESCAPE)
            return int32(i);
    }
    return labels.empty() ? -1 : 0;
}

AlertBackend::~AlertBackend() {}

AlertBackend* set_alert_backend(AlertBackend* backend) {
    AlertBackend* previous = sBackend.exchange(backend);
    return previous != nullptr ? previous : terminal_backend();
}

AlertBackend* alert_backend() {
    AlertBackend* backend = sBackend.load();
    return backend != nullptr ? backend : terminal_backend();
}
