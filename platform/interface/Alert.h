#pragma once
/// BAlert: a modal message box with a text and up to three buttons.
///
/// An alert is shown through the replaceable alert backend (interface/AlertBackend.h): by default
/// the terminal, in tests a scripted backend, on a desktop a real dialog (interface/Desktop.h).

#include <interface/InterfaceDefs.h>
#include <support/SupportDefs.h>

#include <string>

class BInvoker;
struct AlertRequest;

/// The icon an alert shows.
enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

/// How the buttons of an alert are spread: evenly, or the first one set apart from the others.
enum button_spacing {
    B_EVEN_SPACING = 0,
    B_OFFSET_SPACING,
};

/// A modal alert. Create it with new: Go() deletes the object before it returns, as the platform's
/// alert window does when it closes.
class BAlert {
public:
    /// An alert with even button spacing. A null label means that button is absent; the labels
    /// after the first absent one are ignored.
    BAlert(const char* title, const char* text, const char* button0Label, const char* button1Label = nullptr,
           const char* button2Label = nullptr, button_width widthStyle = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    /// The same with an explicit button spacing.
    BAlert(const char* title, const char* text, const char* button0Label, const char* button1Label,
           const char* button2Label, button_width widthStyle, button_spacing spacing,
           alert_type type = B_INFO_ALERT);
    virtual ~BAlert();

    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

    /// Gives button `index` the keyboard shortcut `key` (B_ESCAPE for the escape button, 0 for none).
    /// An index without a button is ignored.
    void SetShortcut(int32 index, char key);
    /// The shortcut of button `index`, 0 when it has none or there is no such button.
    char Shortcut(int32 index) const;

    /// Shows the alert, blocks until a button is chosen, deletes the alert and returns the chosen
    /// button's index (0 = the first label), or -1 when the backend could not show it.
    int32 Go();
    /// Shows the alert without waiting and deletes it. When a button is chosen, a copy of the
    /// invoker's message with the int32 "which" (the button's index) goes to the invoker's target,
    /// and the invoker is deleted; a null invoker just shows the alert. B_OK.
    status_t Go(BInvoker* invoker);

    /// The alert's window title.
    const char* Title() const { return fTitle.c_str(); }
    /// The alert's text.
    const char* Text() const { return fText.c_str(); }
    /// The number of buttons (1 to 3).
    int32 CountButtons() const { return fButtonCount; }
    /// The label of button `index`, or null when there is no such button.
    const char* ButtonLabel(int32 index) const;
    /// The alert's icon.
    alert_type Type() const { return fType; }
    /// Replaces the alert's icon.
    void SetType(alert_type type) { fType = type; }
    /// The button width style.
    button_width ButtonWidth() const { return fWidth; }
    /// The button spacing.
    button_spacing ButtonSpacing() const { return fSpacing; }

private:
    AlertRequest Request() const;
    void Init(const char* title, const char* text, const char* label0, const char* label1, const char* label2,
              button_width width, button_spacing spacing, alert_type type);

    std::string fTitle;
    std::string fText;
    std::string fLabels[3];
    char fShortcuts[3] = {0, 0, 0};
    int32 fButtonCount = 0;
    button_width fWidth = B_WIDTH_AS_USUAL;
    button_spacing fSpacing = B_EVEN_SPACING;
    alert_type fType = B_INFO_ALERT;
};
