#pragma once
/// What the user of a file panel chose, as the desktop backend reports it.

#include <string>
#include <vector>

struct FilePanelAnswer {
    /// True when the panel was closed without a choice.
    bool cancelled = true;
    /// Open panel: the chosen entries, absolute paths.
    std::vector<std::string> paths;
    /// Save panel: the folder (absolute path) and the name to save under.
    std::string directory;
    std::string name;
};
