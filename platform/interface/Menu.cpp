/*
 * Keeps an ordered list of items that the menu owns: adding an item sets its back pointer, appends
 * it and calls UpdatePeer, and destruction deletes each one.
 */
#include <interface/Menu.h>

#include <interface/MenuItem.h>

BMenu::BMenu(const char* name) : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT_TOP, B_WILL_DRAW) {}

BMenu::~BMenu() {
    for (BMenuItem* item : fItems)
        delete item;
}

bool BMenu::AddItem(BMenuItem* item) {
    // An item already in a menu is refused, since two menus would both delete it.
    if (item == nullptr || item->fMenu != nullptr)
        return false;
    item->fMenu = this;
    fItems.push_back(item);
    UpdatePeer();
    return true;
}

bool BMenu::AddItem(BMenu* submenu) {
    if (submenu == nullptr)
        return false;
    return AddItem(new BMenuItem(submenu));
}

int32 BMenu::CountItems() const {
    return int32(fItems.size());
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[size_t(index)];
}
