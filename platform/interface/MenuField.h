#pragma once
/// BMenuField: a label and a menu beside it; the divider is where the menu begins.

#include <interface/View.h>

#include <string>

class BMenu;

class BMenuField : public BView {
public:
    /// Takes over `menu` (may be null) as a child view. The divider starts at half the frame's width
    /// when there is a label, at 0 without one.
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
               uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BMenuField() override;

    /// The label, or null when the field has none.
    const char* Label() const;
    void SetLabel(const char* label);
    BMenu* Menu() const { return fMenu; }
    float Divider() const { return fDivider; }
    void SetDivider(float position);

protected:
    void GetPeerState(ViewPeerState* state) const override;

private:
    std::string fLabel;
    bool fHasLabel;
    BMenu* fMenu;
    float fDivider;
};
