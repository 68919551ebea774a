/*
 * Collects independent helpers for an application's windows and controls: fetching its icons,
 * keeping a window on the main screen, relabelling a Deskbar menu by a scripting message, showing
 * a button press and fitting widths to text. The width helpers share fitted and differ in what
 * they change: controls with a separate label part get a new divider, the others a new frame
 * width.
 */
#include <base/window_helpers.h>

#include <app/Application.h>
#include <app/Message.h>
#include <app/Messenger.h>
#include <app/Roster.h>
#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/CheckBox.h>
#include <interface/Deskbar.h>
#include <interface/FilePanel.h>
#include <interface/MenuField.h>
#include <interface/RadioButton.h>
#include <interface/Screen.h>
#include <interface/StringView.h>
#include <interface/TextControl.h>
#include <interface/Window.h>
#include <kernel/OS.h>
#include <storage/MimeType.h>

#include <cmath>

namespace vornak {

namespace {

constexpr float kScreenMargin = 5.0f;
constexpr float kMinTop = 24.0f;
constexpr bigtime_t kClickTime = 50000;
// Added to a measured label: a little air, and room for a check box or radio knob.
constexpr double kTextPad = 2.0;
constexpr double kMarkWidth = 20.0;

// Rounds up before adding the extra, so a label of 50.2 with a mark gets 51 + 22 = 73 and is not
// cut by a fraction of a pixel.
float fitted(float textWidth, double extra) {
    return float(std::ceil(double(textWidth)) + extra);
}

} // namespace

// The application's signature leads to its MIME type, which holds the icons. The throws serve as
// jumps to the handler below, which also turns a failed allocation into -1. Either argument may be
// null to skip that size, and the new bitmaps are left to the caller. The results of GetIcon are
// not looked at, so 0 does not prove that an icon was found.
int32 get_icons(BBitmap** largeIcon, BBitmap** smallIcon) {
    try {
        app_info info;
        if (be_app == nullptr || be_app->GetAppInfo(&info) != B_OK)
            throw int32(0);
        BMimeType mime;
        if (mime.SetTo(info.signature) != B_OK)
            throw int32(0);
        if (largeIcon != nullptr) {
            *largeIcon = new BBitmap(BRect(0, 0, 31, 31), B_CMAP8, false, false);
            mime.GetIcon(*largeIcon, B_LARGE_ICON);
        }
        if (smallIcon != nullptr) {
            *smallIcon = new BBitmap(BRect(0, 0, 15, 15), B_CMAP8, false, false);
            mime.GetIcon(*smallIcon, B_MINI_ICON);
        }
    } catch (...) {
        return -1;
    }
    return 0;
}

BRect move_window_into_screen(BWindow* window) {
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    BRect frame = window->Frame();
    BRect bounds = window->Bounds();
    float x = frame.left;
    float y = frame.top;
    // The right and bottom edges are handled before the left and top ones, so a window larger than
    // the screen keeps its top left corner in view. With a screen right edge of 1023 and a window
    // 299 wide, x becomes 1023 - 299 - 5 = 719.
    if (frame.right > screen.right - kScreenMargin)
        x = screen.right - bounds.right - kScreenMargin;
    if (x < kScreenMargin)
        x = kScreenMargin;
    if (frame.bottom > screen.bottom - kScreenMargin)
        y = screen.bottom - bounds.bottom - kScreenMargin;
    if (y < kMinTop)
        y = kMinTop;
    window->MoveTo(x, y);
    return BRect(x, y, frame.right, frame.bottom);
}

bool set_deskbar_title(const char* menuName, const char* title) {
    deskbar_location location = BDeskbar().Location();
    BMessage message(B_SET_PROPERTY);
    // Specifiers are resolved from the last one added: window, bar view, the n-th view, the menu.
    message.AddSpecifier("Label");
    message.AddSpecifier("Menu", menuName);
    int32 place = int32(location);
    // The index depends on where the Deskbar sits. The two upper corner positions come after
    // B_DESKBAR_RIGHT_BOTTOM in the enumeration, so they add no index and the menu is looked up
    // directly in the bar view.
    if (place >= B_DESKBAR_TOP && place <= B_DESKBAR_RIGHT_BOTTOM)
        message.AddSpecifier("View", place <= B_DESKBAR_BOTTOM ? int32(1) : int32(2));
    message.AddSpecifier("View", "BarView");
    message.AddSpecifier("Window", "Deskbar");
    message.AddString("data", title);
    BMessage reply;
    // Both timeouts are infinite, so the calling thread waits until the Deskbar answers. If
    // sending fails, reply keeps its initial what and the result is false.
    BMessenger(kDeskbarSignature).SendMessage(&message, &reply, B_INFINITE_TIMEOUT, B_INFINITE_TIMEOUT);
    return reply.what == B_REPLY;
}

bool set_file_panel_priority(BFilePanel* panel, int32 priority) {
    if (panel == nullptr)
        return false;
    // A window runs its own thread, and that thread gets the priority. The result of the call is
    // not passed on.
    set_thread_priority(panel->Window()->Thread(), priority);
    return true;
}

void click_button(BButton* button) {
    if (button == nullptr)
        return;
    button->SetValue(B_CONTROL_ON);
    // Holds the calling thread for 50 milliseconds so that the pressed state can be seen; the
    // button's message goes out after the release.
    snooze(kClickTime);
    button->SetValue(B_CONTROL_OFF);
    button->Invoke();
}

void adjust_txtctrl_width(BTextControl* control) {
    // Moves just the line between label and text field; the control's outer size stays, so a
    // longer label leaves less room for the text.
    control->SetDivider(fitted(control->StringWidth(control->Label()), kTextPad));
}

void adjust_strview_width(BStringView* control) {
    // The bounds start at 0, so their bottom is the current height and the resize changes the
    // width alone.
    control->ResizeTo(fitted(control->StringWidth(control->Text()), kTextPad), control->Bounds().bottom);
}

void adjust_rbutton_width(BRadioButton* control) {
    control->ResizeTo(fitted(control->StringWidth(control->Label()), kMarkWidth + kTextPad),
                      control->Bounds().bottom);
}

void adjust_mfield_width(BMenuField* control) {
    control->SetDivider(fitted(control->StringWidth(control->Label()), kTextPad));
}

void adjust_cbox_width(BCheckBox* control) {
    control->ResizeTo(fitted(control->StringWidth(control->Label()), kMarkWidth + kTextPad),
                      control->Bounds().bottom);
}

void adjust_button_width(BButton* control) {
    float width = 0;
    float height = 0;
    control->GetPreferredSize(&width, &height);
    // The preferred width is for the whole button and not just its label, so it is rounded up
    // without padding. The preferred height is dropped in favour of the current one.
    control->ResizeTo(fitted(width, 0), control->Bounds().bottom);
}

} // namespace vornak
