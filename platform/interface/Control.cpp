/*
 * Keeps a control's label, value and enabled state, passes them to the peer and sends a message
 * when the control is operated. The setters store and then call UpdatePeer; in the other direction
 * PeerEvent takes over a value, if the event has one, and then invokes.
 */
#include <interface/Control.h>

#include <app/Message.h>
#include <interface/Window.h>
#include <kernel/OS.h>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, BMessenger()),
      fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr) {}

BControl::~BControl() {}

const char* BControl::Label() const {
    return fHasLabel ? fLabel.c_str() : nullptr;
}

void BControl::SetLabel(const char* label) {
    // Keeps a null label apart from an empty one, which fLabel alone cannot do.
    fHasLabel = label != nullptr;
    fLabel = fHasLabel ? label : "";
    UpdatePeer();
}

void BControl::SetValue(int32 value) {
    fValue = value;
    UpdatePeer();
}

void BControl::SetEnabled(bool enabled) {
    fEnabled = enabled;
    UpdatePeer();
}

status_t BControl::Invoke(BMessage* message) {
    if (message == nullptr)
        message = Message();
    if (message == nullptr)
        return B_BAD_VALUE;
    // Works on a copy so that "when" and "source" do not pile up in the control's own message.
    BMessage copy(*message);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", static_cast<BControl*>(this));
    return BInvoker::Invoke(&copy);
}

void BControl::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->label = fLabel;
    state->value = fValue;
    state->enabled = fEnabled;
}

void BControl::PeerEvent(BMessage* event) {
    int32 value;
    // SetValue is virtual, so a subclass's override runs before the message goes out.
    if (event->FindInt32("value", &value) == B_OK)
        SetValue(value);
    Invoke();
}

void BControl::AttachedToWindow() {
    // A control nobody aimed anywhere talks to its window, as on the platform.
    if (!Messenger().IsValid())
        SetTarget(Window());
}
