#pragma once
/// The one narrow seam between BAlert and whatever shows it to a user. The default backend is the
/// terminal (TerminalAlertBackend); tests install a ScriptedAlertBackend. A desktop backend would be
/// one more subclass.

#include <interface/Alert.h>
#include <support/SupportDefs.h>

#include <string>
#include <vector>

/// Everything an alert shows, as a plain value so that a backend may keep it.
struct AlertRequest {
    std::string title;
    std::string text;
    /// One label per button, in button order (1 to 3 entries).
    std::vector<std::string> labels;
    /// One shortcut per button (0 = none, B_ESCAPE = the escape button).
    std::vector<char> shortcuts;
    alert_type type = B_INFO_ALERT;
    button_width width = B_WIDTH_AS_USUAL;
    button_spacing spacing = B_EVEN_SPACING;

    /// The button whose shortcut is B_ESCAPE, else button 0: what an alert answers when nobody can
    /// choose. -1 when the alert has no button at all.
    int32 DefaultAnswer() const;
};

/// Shows alerts. Show may be called from any thread at the same time.
class AlertBackend {
public:
    virtual ~AlertBackend();
    /// Shows `request`, blocks until a button is chosen, returns its index (or -1 when nothing
    /// could be chosen).
    virtual int32 Show(const AlertRequest& request) = 0;
};

/// Installs `backend` for every later alert and returns the one it replaces. The caller keeps
/// ownership and must keep it alive while it is installed; null reinstalls the terminal backend.
AlertBackend* set_alert_backend(AlertBackend* backend);

/// The backend alerts are shown through now (never null).
AlertBackend* alert_backend();
