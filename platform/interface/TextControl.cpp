#include <interface/TextControl.h>

#include <app/Message.h>

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text != nullptr ? text : ""),
      fDivider(label != nullptr ? frame.Width() / 2 : 0) {}

BTextControl::~BTextControl() {}

void BTextControl::SetText(const char* text) {
    fText = text != nullptr ? text : "";
    UpdatePeer();
}

void BTextControl::SetDivider(float position) {
    fDivider = position;
    UpdatePeer();
}

void BTextControl::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kTextControl;
    state->text = fText;
    state->divider = fDivider;
}

void BTextControl::PeerEvent(BMessage* event) {
    const char* text;
    if (event->FindString("text", &text) == B_OK)
        SetText(text);
    Invoke();
}
