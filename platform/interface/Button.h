#pragma once
/// BButton: a control pressed with one click; its value is B_CONTROL_ON only while it is held down.

#include <interface/Control.h>

#include <memory>

class BBitmap;
struct DrawnBitmap;

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    /// Wide enough for the label with 10 pixels on each side, high enough for the font with 6 pixels
    /// above and below: width = label width + 20, height = ceil(ascent + descent + leading) + 12.
    /// An icon adds its width and a 4-pixel gap, and makes it at least the icon's height + 12 high.
    void GetPreferredSize(float* width, float* height) override;

    /// Shows a copy of `icon` before the label (the bitmap may change or go afterwards); null takes
    /// the icon away. B_BAD_VALUE for a bitmap that is not valid, and the icon stays as it was.
    status_t SetIcon(const BBitmap* icon);
    /// The icon shown, or null.
    const BBitmap* Icon() const { return fIcon.get(); }

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// A press: the button is invoked; its value stays off, as after a real click.
    void PeerEvent(BMessage* event) override;

private:
    std::unique_ptr<BBitmap> fIcon;
    // The icon's pixels for the peer, taken once rather than at every update.
    std::shared_ptr<const DrawnBitmap> fDrawnIcon;
};
