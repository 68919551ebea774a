/*
 * Pairs a label and a divider position with a menu held as a child view, and copies label and
 * divider into the peer state. Both setters store first and then call UpdatePeer.
 */
#include <interface/MenuField.h>

#include <interface/Menu.h>

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, uint32 resizingMode,
                       uint32 flags)
    : BView(frame, name, resizingMode, flags), fLabel(label != nullptr ? label : ""),
      fHasLabel(label != nullptr), fMenu(menu), fDivider(label != nullptr ? frame.Width() / 2 : 0) {
    // The menu is a child view, so it is deleted with the field.
    if (fMenu != nullptr)
        AddChild(fMenu);
}

BMenuField::~BMenuField() {}

const char* BMenuField::Label() const {
    return fHasLabel ? fLabel.c_str() : nullptr;
}

// The flag keeps a null label apart from an empty one for Label(); the peer state gets an empty
// string for both. The divider stays where it is.
void BMenuField::SetLabel(const char* label) {
    fHasLabel = label != nullptr;
    fLabel = fHasLabel ? label : "";
    UpdatePeer();
}

void BMenuField::SetDivider(float position) {
    fDivider = position;
    UpdatePeer();
}

void BMenuField::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->kind = ViewPeerState::kMenuField;
    state->label = fLabel;
    state->divider = fDivider;
}
