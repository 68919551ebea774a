#pragma once
/// BStringView: a view that shows one line of text.

#include <interface/View.h>

#include <string>

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
                uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    /// The text, or null when the view has none.
    const char* Text() const;
    void SetText(const char* text);
    /// Exactly the text's width and the font's height.
    void GetPreferredSize(float* width, float* height) override;

protected:
    void GetPeerState(ViewPeerState* state) const override;

private:
    std::string fText;
    bool fHasText;
};
