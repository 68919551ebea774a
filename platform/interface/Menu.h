#pragma once
/// BMenu: a named list of items. Here a menu is shown as part of a menu bar (BMenuBar) or stands
/// for the menu of a menu field; nothing pops up on its own.

#include <interface/View.h>

#include <vector>

class BMenuItem;

class BMenu : public BView {
public:
    explicit BMenu(const char* name);
    /// Deletes the items (and with them their submenus).
    ~BMenu() override;

    /// Adds `item` at the end; the menu takes it over. False for null or an item of another menu.
    bool AddItem(BMenuItem* item);
    /// Adds an item that opens `submenu`, which the menu takes over.
    bool AddItem(BMenu* submenu);
    int32 CountItems() const;
    /// The item at `index`, or null.
    BMenuItem* ItemAt(int32 index) const;

private:
    std::vector<BMenuItem*> fItems;
};
