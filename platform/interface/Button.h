#pragma once
/// BButton: a control pressed with one click; its value is B_CONTROL_ON only while it is held down.

#include <interface/Control.h>

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    /// Wide enough for the label with 10 pixels on each side, high enough for the font with 6 pixels
    /// above and below: width = label width + 20, height = ceil(ascent + descent + leading) + 12.
    void GetPreferredSize(float* width, float* height) override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// A press: the button is invoked; its value stays off, as after a real click.
    void PeerEvent(BMessage* event) override;
};
