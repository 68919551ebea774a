#include <interface/Menu.h>

BMenu::BMenu(const char* name) : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT_TOP, B_WILL_DRAW) {}

BMenu::~BMenu() {}
