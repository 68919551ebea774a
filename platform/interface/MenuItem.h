#pragma once
/// BMenuItem: one entry of a menu. Chosen, it sends its message to its target (by default the
/// window of the menu it is in); an item that holds a submenu sends nothing itself.

#include <app/Invoker.h>

#include <string>

class BMenu;

class BMenuItem : public BInvoker {
public:
    /// Takes over `message` (may be null).
    BMenuItem(const char* label, BMessage* message, char shortcut = 0);
    /// An item that opens `submenu`, which it takes over; the item's label is the submenu's name.
    explicit BMenuItem(BMenu* submenu);
    ~BMenuItem() override;

    const char* Label() const { return fLabel.c_str(); }
    char Shortcut() const { return fShortcut; }
    BMenu* Submenu() const { return fSubmenu; }
    /// The menu the item is in, or null.
    BMenu* Menu() const { return fMenu; }

private:
    friend class BMenu;

    std::string fLabel;
    char fShortcut = 0;
    BMenu* fSubmenu = nullptr;
    BMenu* fMenu = nullptr;
};
