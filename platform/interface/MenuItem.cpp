/*
 * Builds an item either from a label and message or around a submenu, which the item owns and
 * deletes along with itself.
 */
#include <interface/MenuItem.h>

#include <interface/Menu.h>

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut)
    : BInvoker(message, BMessenger()), fLabel(label != nullptr ? label : ""), fShortcut(shortcut) {}

BMenuItem::BMenuItem(BMenu* submenu)
    : BInvoker(), fLabel(submenu != nullptr && submenu->Name() != nullptr ? submenu->Name() : ""),
      fSubmenu(submenu) {}

BMenuItem::~BMenuItem() {
    delete fSubmenu;
}
