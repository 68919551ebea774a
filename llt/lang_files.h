#pragma once
/// Language file discovery: the language text tables an application can offer.

#include <map>
#include <string>

namespace vornak {

/// Adds to *langs every language found: each LLT file in `folder` (entries whose path ends in "llt",
/// links followed, sub-folders not searched) under the language name it declares, mapped to its full
/// path, then the application's built-in table (resource 3000) mapped to the empty string. A later
/// file of the same name replaces an earlier one, and the built-in table replaces both. Existing
/// entries of *langs stay unless replaced; what cannot be read is left out silently.
void get_lang_files(const char* folder, std::map<std::string, std::string>* langs);

} // namespace vornak
