#include <interface/TextControl.h>

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text != nullptr ? text : ""),
      fDivider(label != nullptr ? frame.Width() / 2 : 0) {}

BTextControl::~BTextControl() {}

void BTextControl::SetText(const char* text) {
    fText = text != nullptr ? text : "";
}

void BTextControl::SetDivider(float position) {
    fDivider = position;
}
