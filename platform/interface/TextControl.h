#pragma once
/// BTextControl: a label and a one-line text field beside it; the divider is where the field begins.
/// The field is a BTextView, the control's child (TextView()), so that it can hide what is typed.

#include <interface/Control.h>

class BTextView;

class BTextControl : public BControl {
public:
    /// The divider starts at half the frame's width when there is a label, at 0 without one.
    BTextControl(BRect frame, const char* name, const char* label, const char* text, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    const char* Text() const;
    /// Replaces the text (null: empty).
    void SetText(const char* text);
    /// The field, which the control owns.
    BTextView* TextView() const { return fTextView; }
    /// The distance from the control's left edge to the text field.
    float Divider() const { return fDivider; }
    void SetDivider(float position);
    void SetEnabled(bool enabled) override;
    /// The keyboard goes to the field.
    void MakeFocus(bool focus = true) override;

protected:
    void GetPeerState(ViewPeerState* state) const override;

private:
    BTextView* fTextView;
    float fDivider;
};
