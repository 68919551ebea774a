/*
 * Extends a control with exclusive choice: switching one button on walks the parent's children and
 * switches the other radio buttons off.
 */
#include <interface/RadioButton.h>

#include <algorithm>
#include <cmath>

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BRadioButton::~BRadioButton() {}

void BRadioButton::SetValue(int32 value) {
    BControl::SetValue(value);
    // Switching off, or having no parent, leaves siblings alone, so a group may have no button on.
    if (value != B_CONTROL_ON || Parent() == nullptr)
        return;
    for (int32 i = 0; BView* sibling = Parent()->ChildAt(i); i++) {
        auto* radio = dynamic_cast<BRadioButton*>(sibling);
        // The qualified call goes past this class's override straight to the base setter.
        if (radio != nullptr && radio != this && radio->Value() != B_CONTROL_OFF)
            radio->BControl::SetValue(B_CONTROL_OFF);
    }
}

void BRadioButton::GetPreferredSize(float* width, float* height) {
    if (width != nullptr)
        *width = StringWidth(Label()) + 20;
    // The height is rounded up but never below the knob: 11.7 gives 12, 13.2 gives 14.
    if (height != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        *height = std::max(12.0f, std::ceil(fh.ascent + fh.descent + fh.leading));
    }
}

void BRadioButton::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kRadioButton;
}
