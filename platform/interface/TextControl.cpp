/*
 * Combines a label with an editable field, a child text view placed to the right of the divider.
 * The text lives only in that view, so reading, setting and focus are passed on to it, while the
 * divider is kept here and decides the view's place and width.
 */
#include <interface/TextControl.h>

#include <interface/TextView.h>

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fDivider(label != nullptr ? frame.Width() / 2 : 0) {
    // With a label and a frame 200 wide, the divider is 100 and the field runs from 100 to 200.
    const BRect field(fDivider, 0, frame.Width(), frame.Height());
    fTextView =
        new BTextView(field, "_input_", BRect(0, 0, field.Width(), field.Height()), B_FOLLOW_ALL_SIDES);
    fTextView->fControl = this;
    fTextView->fText = text != nullptr ? text : "";
    AddChild(fTextView);
}

BTextControl::~BTextControl() {}

const char* BTextControl::Text() const {
    return fTextView->Text();
}

void BTextControl::SetText(const char* text) {
    fTextView->SetText(text);
}

void BTextControl::SetDivider(float position) {
    fDivider = position;
    // The field takes what is left of the current width: 200 with the divider at 60 leaves 140.
    const BRect bounds = Bounds();
    fTextView->MoveTo(position, 0);
    fTextView->ResizeTo(bounds.Width() - position, bounds.Height());
    UpdatePeer();
}

void BTextControl::SetEnabled(bool enabled) {
    BControl::SetEnabled(enabled);
    // The field's widget is the one that takes typing.
    fTextView->Invalidate();
}

void BTextControl::MakeFocus(bool focus) {
    fTextView->MakeFocus(focus);
}

void BTextControl::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kTextControl;
    state->text = Text();
    state->divider = fDivider;
}
