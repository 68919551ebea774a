#pragma once
/// BScreen: a screen of the desktop, as the desktop backend describes it.

#include <interface/GraphicsDefs.h>
#include <interface/Rect.h>

class BWindow;

class BScreen {
public:
    /// The screen `id` (by default the main screen).
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    /// The screen a window is on; windows here always are on the main screen.
    explicit BScreen(BWindow* window);
    ~BScreen();

    /// True when the desktop has this screen.
    bool IsValid() const;
    /// B_OK, or B_ERROR when there is no such screen.
    status_t InitCheck() const { return IsValid() ? B_OK : B_ERROR; }
    /// The screen's frame in desktop coordinates, asked afresh each time (an invalid rectangle when
    /// the screen does not exist).
    BRect Frame() const;
    screen_id ID() const { return fID; }

private:
    screen_id fID;
};
