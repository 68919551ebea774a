#pragma once
/// BTextControl: a label and a one-line text field beside it; the divider is where the field begins.

#include <interface/Control.h>

#include <string>

class BTextControl : public BControl {
public:
    /// The divider starts at half the frame's width when there is a label, at 0 without one.
    BTextControl(BRect frame, const char* name, const char* label, const char* text, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    const char* Text() const { return fText.c_str(); }
    /// Replaces the text (null: empty).
    void SetText(const char* text);
    /// The distance from the control's left edge to the text field.
    float Divider() const { return fDivider; }
    void SetDivider(float position);

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// The user finished editing: the control takes the string "text" and is invoked.
    void PeerEvent(BMessage* event) override;

private:
    std::string fText;
    float fDivider;
};
