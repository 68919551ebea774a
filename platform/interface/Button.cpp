#include <interface/Button.h>

#include <interface/Window.h>

#include <cmath>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() {}

void BButton::GetPreferredSize(float* width, float* height) {
    if (width != nullptr)
        *width = StringWidth(Label()) + 20;
    if (height != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        *height = std::ceil(fh.ascent + fh.descent + fh.leading) + 12;
    }
}

void BButton::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kButton;
    state->isDefault = Window() != nullptr && Window()->DefaultButton() == this;
}

void BButton::PeerEvent(BMessage*) {
    Invoke();
}
