#pragma once
/// BTextView: a view that shows text the user may edit. With HideTyping it shows a bullet for each
/// character typed, for passwords, while Text() still gives what was typed.

#include <interface/View.h>

#include <string>

class BTextControl;

class BTextView : public BView {
public:
    /// `textRect` is where the text goes inside the view; it is kept, the desktop's widget fills the
    /// view.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextView() override;

    /// Replaces the text (null: empty).
    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    int32 TextLength() const { return int32(fText.size()); }
    /// Shows bullets instead of the text (true) or the text itself.
    void HideTyping(bool enabled);
    bool IsTypingHidden() const { return fHidden; }
    BRect TextRect() const { return fTextRect; }
    void SetTextRect(BRect rect) { fTextRect = rect; }

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// The user changed the text: the string "text" is taken. "finished" (bool) ends an edit (Enter, or
    /// the keyboard went elsewhere): the text control the view belongs to is invoked.
    void PeerEvent(BMessage* event) override;

private:
    friend class BTextControl;

    /// Wipes the text's bytes before they are let go: a hidden text is a password.
    void Wipe();

    std::string fText;
    BRect fTextRect;
    bool fHidden = false;
    /// The text control whose field this is (it shows one line), or null.
    BTextControl* fControl = nullptr;
};
