/*
 * Keeps an editable text in step with the desktop's widget in both directions. SetText and
 * HideTyping change the members and push a whole new state through UpdatePeer, while PeerEvent
 * takes in what the user typed and pushes nothing back.
 */
#include <interface/TextView.h>

#include <app/Message.h>
#include <interface/TextControl.h>

#include <algorithm>

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextRect(textRect) {}

BTextView::~BTextView() {
    Wipe();
}

void BTextView::Wipe() {
    std::fill(fText.begin(), fText.end(), '\0');
    fText.clear();
}

void BTextView::SetText(const char* text) {
    Wipe();
    fText = text != nullptr ? text : "";
    UpdatePeer();
}

void BTextView::HideTyping(bool enabled) {
    if (fHidden == enabled)
        return;
    fHidden = enabled;
    UpdatePeer();
}

void BTextView::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->kind = ViewPeerState::kTextView;
    state->text = fText;
    state->hidden = fHidden;
    state->singleLine = fControl != nullptr;
    state->enabled = fControl == nullptr || fControl->IsEnabled();
}

void BTextView::PeerEvent(BMessage* event) {
    const char* text = nullptr;
    if (event->FindString("text", &text) == B_OK) {
        // The widget shows it already; only the kit's copy changes.
        Wipe();
        fText = text;
    }
    bool finished = false;
    // The new text is stored by now, so whoever the control's Invoke reaches gets the finished
    // edit from Text().
    if (event->FindBool("finished", &finished) == B_OK && finished && fControl != nullptr)
        fControl->Invoke();
}
