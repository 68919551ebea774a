/*
 * Holds just a screen id and asks the desktop backend for the frame on each query.
 */
#include <interface/Screen.h>

#include <interface/DesktopBackend.h>

BScreen::BScreen(screen_id id) : fID(id) {}

BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID) {}

BScreen::~BScreen() {}

bool BScreen::IsValid() const {
    return Frame().IsValid();
}

BRect BScreen::Frame() const {
    return desktop_backend()->ScreenFrame(fID);
}
