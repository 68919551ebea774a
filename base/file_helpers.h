#pragma once
/// Resolving names against standard folders, copying files with their attributes, and building
/// entry references.

#include <storage/Path.h>
#include <storage/entry_ref.h>
#include <support/SupportDefs.h>

class BEntry;
class BMessage;

/// The base folder `vornak::get_entry` resolves a name against. The underlying type is fixed
/// because callers may pass other values, which get_entry accepts and ignores.
enum TBaseDir : int32 {
    /// The folder passed as `folder`, normalized.
    BASE_DIR_SPECIFIED = 0,
    /// The folder of the running application's executable.
    BASE_DIR_APP = 1,
    /// The library's folder "VORNAK" inside the user's settings folder.
    BASE_DIR_SETTINGS = 2,
};

namespace vornak {

/// Sets `*entry` to `name` inside the base folder `base`. For BASE_DIR_SPECIFIED `folder` is the base
/// folder; for the others it is an optional sub-folder (created with its parents when missing). A
/// name beginning with "/" is used unchanged. False for an empty name and where setting the entry
/// or finding the settings folder fails. The entry does not follow a final link and need not exist.
bool get_entry(const char* name, BEntry* entry, TBaseDir base, const char* folder = nullptr);

/// Copies the file `source` to `destination` (a file path, or an existing folder to copy into) with
/// the system's cp, then copies every attribute with its type. B_ERROR when no target file can be
/// opened afterwards, else B_OK (which does not prove that the data were copied).
status_t copy_file(const char* source, const char* destination);

/// Stores in `*out` the reference of the entry `name` inside the folder `dir`. Always true.
bool get_ref(const entry_ref& dir, const char* name, entry_ref* out);

/// get_ref applied to a save panel reply's fields "directory" and "name". Always true; `*out` is left
/// as it was when the reply lacks either field.
bool get_save_ref(const BMessage* reply, entry_ref* out);

/// The absolute path of `ref` (a final link is not followed); an unset path when `ref` cannot be
/// resolved.
BPath path_for_ref(const entry_ref* ref);

} // namespace vornak
