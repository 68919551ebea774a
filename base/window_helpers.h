#pragma once
/// Small helpers for recurring window and control chores: the application's icons, pulling a window
/// back onto the screen, the Deskbar label, a file panel's thread priority, pressing a button from
/// code and fitting controls to their label text.
///
/// The helpers that act on views (click_button and the adjust_* family) must be called with the
/// owning window locked, as every view call.

#include <interface/Rect.h>
#include <support/SupportDefs.h>

class BBitmap;
class BButton;
class BCheckBox;
class BFilePanel;
class BMenuField;
class BRadioButton;
class BStringView;
class BTextControl;
class BWindow;

namespace vornak {

/// Creates the running application's large (32 x 32) and small (16 x 16) icons as B_CMAP8 bitmaps,
/// each only where its pointer is not null, and fills them with the icons of the application's
/// signature. 0 on success (also when the application has no icons: the bitmaps are then blank),
/// -1 when there is no application or its signature is unusable. A bitmap handed out before a
/// failure stays with the caller, who owns and deletes every bitmap.
int32 get_icons(BBitmap** largeIcon, BBitmap** smallIcon);

/// Moves `window` so that its right and bottom edges lie 5 pixels inside the main screen, but its
/// left edge no further left than 5 and its top no higher than 24. Returns the new left and top with
/// the right and bottom edges the frame had before the move.
BRect move_window_into_screen(BWindow* window);

/// Sets the label of the Deskbar menu `menuName` to `title` by scripting the Deskbar; blocks until
/// it replies. True when it answered B_REPLY; false for any failure, no Deskbar included.
bool set_deskbar_title(const char* menuName, const char* title);

/// Sets the priority of the thread of `panel`'s window. False for a null panel, else true (the
/// priority change itself is not checked).
bool set_file_panel_priority(BFilePanel* panel, int32 priority);

/// Shows `button` pressed for 50 ms, releases it and invokes its message once. Null: nothing.
void click_button(BButton* button);

/// Fits the label column (the divider) to the label: ceil(label width) + 2.
void adjust_txtctrl_width(BTextControl* control);
/// Gives the view the width ceil(text width) + 2, keeping its height.
void adjust_strview_width(BStringView* control);
/// Gives the radio button the width ceil(label width) + 22, keeping its height.
void adjust_rbutton_width(BRadioButton* control);
/// Fits the menu field's divider to its label: ceil(label width) + 2.
void adjust_mfield_width(BMenuField* control);
/// Gives the check box the width ceil(label width) + 22, keeping its height.
void adjust_cbox_width(BCheckBox* control);
/// Gives the button the width ceil(preferred width), keeping its height.
void adjust_button_width(BButton* control);

} // namespace vornak
