/*
 * Measures a push button, keeps its optional icon and describes both to the view's peer. The icon
 * is held in two forms: a bitmap copy for measuring and for Icon(), and the drawn pixels that
 * GetPeerState hands over. SetIcon must change both together. A press arrives in PeerEvent and
 * goes straight to Invoke.
 */
#include <interface/Button.h>

#include <interface/Bitmap.h>
#include <interface/ViewPeerState.h>
#include <interface/Window.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kIconGap = 4;

} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() {}

void BButton::GetPreferredSize(float* width, float* height) {
    const BRect icon = fIcon != nullptr ? fIcon->Bounds() : BRect();
    if (width != nullptr) {
        *width = StringWidth(Label()) + 20;
        // Width() is one less than the pixel count because edges are inclusive: a 16-pixel icon
        // adds 15 + 1 + 4 = 20.
        if (fIcon != nullptr)
            *width += icon.Width() + 1 + kIconGap;
    }
    if (height != nullptr) {
        font_height fh;
        GetFontHeight(&fh);
        *height = std::ceil(fh.ascent + fh.descent + fh.leading) + 12;
        if (fIcon != nullptr)
            *height = std::max(*height, icon.Height() + 1 + 12);
    }
}

status_t BButton::SetIcon(const BBitmap* icon) {
    if (icon == nullptr) {
        fIcon.reset();
        fDrawnIcon.reset();
        UpdatePeer();
        return B_OK;
    }
    if (!icon->IsValid())
        return B_BAD_VALUE;
    // The members are replaced only once the copy has succeeded, so a failure leaves the old icon
    // showing.
    auto copy = std::make_unique<BBitmap>(icon->Bounds(), icon->ColorSpace());
    status_t status = copy->InitCheck();
    if (status == B_OK)
        status =
            copy->ImportBits(icon->Bits(), icon->BitsLength(), icon->BytesPerRow(), 0, icon->ColorSpace());
    if (status != B_OK)
        return status;
    fDrawnIcon = drawn_bitmap(*copy);
    fIcon = std::move(copy);
    UpdatePeer();
    return B_OK;
}

void BButton::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kButton;
    state->isDefault = Window() != nullptr && Window()->DefaultButton() == this;
    state->icon = fDrawnIcon;
}

void BButton::PeerEvent(BMessage*) {
    Invoke();
}
