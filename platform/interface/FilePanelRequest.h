#pragma once
/// What a file panel asks its user, as a plain value handed to the desktop backend.

#include <functional>
#include <string>

struct FilePanelRequest {
    /// True for a save panel, false for an open panel.
    bool save = false;
    /// The folder the panel shows first (empty: the current folder).
    std::string directory;
    /// The name proposed in a save panel.
    std::string saveText;
    /// The labels of the button that confirms the choice and of the cancel button (empty: the
    /// desktop's own).
    std::string buttonLabel;
    std::string cancelLabel;
    /// Whether the panel offers the entry at an absolute path (unset: every entry). The panel's
    /// own thread waits meanwhile, so a desktop may call it from its thread while the panel shows.
    std::function<bool(const std::string& path)> offers;
    bool allowMultipleSelection = true;
    /// True when folders, not files, are chosen (an open panel for B_DIRECTORY_NODE only).
    bool directoriesOnly = false;
};
