#pragma once
/// BFilePanel: lets the user pick files to open, or a folder and name to save under, and tells the
/// target. The panel is a window with its own thread; what the user picks comes from the desktop
/// backend (interface/DesktopBackend.h): the headless desktop cancels every panel, tests script
/// the answers.

#include <app/Messenger.h>
#include <storage/StorageDefs.h>
#include <storage/entry_ref.h>
#include <support/SupportDefs.h>

#include <string>
#include <sys/stat.h>

class BMessage;
class BNode;
class BWindow;

/// Open or save.
enum file_panel_mode {
    B_OPEN_PANEL,
    B_SAVE_PANEL,
};

/// The panel's buttons whose labels can be changed.
enum file_panel_button {
    B_CANCEL_BUTTON,
    B_DEFAULT_BUTTON,
};

/// Decides which entries a panel offers.
class BRefFilter {
public:
    virtual ~BRefFilter();
    /// True to offer the entry. `mimeType` is the entry's type, "" when it has none.
    virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) = 0;
};

class BFilePanel {
public:
    /// A hidden panel. Its choice goes to `target` (null: be_app_messenger) as a copy of `message`,
    /// or by default as B_REFS_RECEIVED with the entry_ref field "refs" (open) or B_SAVE_REQUESTED
    /// with the entry_ref "directory" and the string "name" (save); a cancelled panel sends
    /// B_CANCEL with the int32 "old_what" (the mode's message code) and the pointer "source".
    /// nodeFlavors 0 means B_FILE_NODE. The panel keeps `filter` but does not own it.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = nullptr, BRefFilter* filter = nullptr,
               bool modal = false, bool hideWhenDone = true);
    /// Quits the panel's window.
    virtual ~BFilePanel();
    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    /// Shows the panel. The user's answer is taken on the panel's own thread and sent to the
    /// target; entries the filter refuses, and entries of a kind not in the node flavours, are left
    /// out. A panel with hideWhenDone hides again after the answer.
    void Show();
    void Hide();
    bool IsShowing() const;

    /// The panel's window; its looper's thread runs from construction on.
    BWindow* Window() const { return fWindow; }
    file_panel_mode PanelMode() const { return fMode; }
    BMessenger Messenger() const;
    void SetTarget(BMessenger target);
    /// Replaces the message sent on a choice (null: the default message); the panel copies it.
    void SetMessage(BMessage* message);
    void SetRefFilter(BRefFilter* filter);
    BRefFilter* RefFilter() const;
    void SetPanelDirectory(const char* path);
    void GetPanelDirectory(entry_ref* ref) const;
    void SetSaveText(const char* text);
    /// Relabels a button (null: the desktop's own label).
    void SetButtonLabel(file_panel_button button, const char* label);
    void SetHideWhenDone(bool hideWhenDone);
    bool HidesWhenDone() const;

private:
    class Runner;
    friend class Runner;

    file_panel_mode fMode;
    BWindow* fWindow;
    Runner* fRunner;
};
