/*
 * Measures a check box and marks its peer state as one; label, value and invocation come from
 * BControl.
 */
#include <interface/CheckBox.h>

#include <algorithm>
#include <cmath>

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                     uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BCheckBox::~BCheckBox() {}

void BCheckBox::GetPreferredSize(float* width, float* height) {
    if (width != nullptr)
        *width = StringWidth(Label()) + 20;
    // A font of 8 + 2 + 1 = 11 pixels still gives the box's 12.
    if (height != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        *height = std::max(12.0f, std::ceil(fh.ascent + fh.descent + fh.leading));
    }
}

void BCheckBox::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kCheckBox;
}
