#pragma once
/// BMenuBar: the row of menus along a window's top. Each item of the bar opens its submenu; the
/// items of those submenus are what the user chooses.

#include <interface/Menu.h>

class BMenuBar : public BMenu {
public:
    /// A bar keeps to the window's top and, by default, spans its width as it is resized.
    BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    ~BMenuBar() override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// The user chose item "item" of the bar's menu "menu": that item is invoked.
    void PeerEvent(BMessage* event) override;
};
