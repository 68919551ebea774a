#pragma once
/// BCheckBox: a two-state control with a box before its label.

#include <interface/Control.h>

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    /// The box (12 pixels), a gap of 8 and the label: width = label width + 20; the height is the
    /// font's, at least the box's.
    void GetPreferredSize(float* width, float* height) override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
};
