#pragma once
// An entry's path as text, for comparing and printing in tests of the storage kit.

#include <storage/Entry.h>
#include <storage/Path.h>

#include <string>

/// The entry's absolute path, or "<none>" when the entry has none (unset, or set to nothing).
inline std::string entry_path(const BEntry& entry) {
    BPath path;
    if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
        return "<none>";
    return path.Path();
}
