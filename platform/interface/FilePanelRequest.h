#pragma once
/// What a file panel asks its user, as a plain value handed to the desktop backend.

#include <string>

struct FilePanelRequest {
    /// True for a save panel, false for an open panel.
    bool save = false;
    /// The folder the panel shows first (empty: the current folder).
    std::string directory;
    /// The name proposed in a save panel.
    std::string saveText;
    /// The label of the button that confirms the choice (empty: the desktop's own).
    std::string buttonLabel;
    bool allowMultipleSelection = true;
    /// True when folders may be chosen as well as files (an open panel for B_DIRECTORY_NODE).
    bool allowDirectories = false;
};
