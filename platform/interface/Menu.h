#pragma once
/// BMenu: a named menu, as far as a menu field needs one here (it has no items: nothing pops up).

#include <interface/View.h>

class BMenu : public BView {
public:
    explicit BMenu(const char* name);
    ~BMenu() override;
};
