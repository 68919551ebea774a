/*
 * Describes the bar to its peer as titled menus holding the labels and shortcuts of their items,
 * and turns a choice reported back as two indexes, menu then item, into an invocation of that
 * item.
 */
#include <interface/MenuBar.h>

#include <app/Message.h>
#include <interface/MenuItem.h>
#include <interface/Window.h>

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode) : BMenu(name) {
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
}

BMenuBar::~BMenuBar() {}

void BMenuBar::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->kind = ViewPeerState::kMenuBar;
    // ItemAt gives null past the end, which stops both loops.
    for (int32 i = 0; BMenuItem* top = ItemAt(i); i++) {
        ViewPeerState::Menu menu;
        menu.title = top->Label();
        if (BMenu* submenu = top->Submenu()) {
            for (int32 j = 0; BMenuItem* item = submenu->ItemAt(j); j++)
                menu.items.push_back({item->Label(), item->Shortcut()});
        }
        // A bar item without a submenu is still pushed, with no entries, so that positions in the
        // list keep matching the bar's own indexes.
        state->menus.push_back(menu);
    }
}

void BMenuBar::PeerEvent(BMessage* event) {
    int32 menu = -1;
    int32 index = -1;
    if (event->FindInt32("menu", &menu) != B_OK || event->FindInt32("item", &index) != B_OK)
        return;
    BMenuItem* top = ItemAt(menu);
    BMenuItem* item = top != nullptr && top->Submenu() != nullptr ? top->Submenu()->ItemAt(index) : nullptr;
    if (item == nullptr || item->Message() == nullptr)
        return;
    // An item nobody aimed anywhere talks to the window, as on the platform.
    if (!item->Messenger().IsValid() && Window() != nullptr)
        item->SetTarget(Window());
    item->Invoke();
}
