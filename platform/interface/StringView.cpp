/*
 * Stores a line of text, hands it to the peer and derives the preferred size from font
 * measurements. A separate flag lets Text() tell null from an empty string, while the peer state
 * gets an empty string for both.
 */
#include <interface/StringView.h>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text != nullptr ? text : ""), fHasText(text != nullptr) {
}

BStringView::~BStringView() {}

const char* BStringView::Text() const {
    return fHasText ? fText.c_str() : nullptr;
}

void BStringView::SetText(const char* text) {
    fHasText = text != nullptr;
    fText = fHasText ? text : "";
    UpdatePeer();
}

void BStringView::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->kind = ViewPeerState::kStringView;
    state->text = fText;
}

void BStringView::GetPreferredSize(float* width, float* height) {
    // Either pointer may be null when the caller wants just one measure.
    if (width != nullptr)
        *width = StringWidth(Text());
    if (height != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        *height = fh.ascent + fh.descent + fh.leading;
    }
}
