#pragma once
/// BRadioButton: one choice of a group; turning one on turns its siblings (the other radio buttons
/// of the same parent view) off.

#include <interface/Control.h>

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BRadioButton() override;

    /// Setting B_CONTROL_ON turns the sibling radio buttons off.
    void SetValue(int32 value) override;
    /// The knob (12 pixels), a gap of 8 and the label, as a check box.
    void GetPreferredSize(float* width, float* height) override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
};
