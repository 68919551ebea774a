#include <llt/lang_files.h>

#include <llt/TLLT.h>

#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/Path.h>

#include <cstring>

namespace vornak {

namespace {

// The built-in table's resource id.
constexpr long kBuiltInTableId = 3000;

bool ends_in_llt(const char* path) {
    const size_t length = std::strlen(path);
    return length >= 3 && std::strcmp(path + length - 3, "llt") == 0;
}

} // namespace

void get_lang_files(const char* folder, std::map<std::string, std::string>* langs) {
    if (langs == nullptr)
        return;
    if (folder != nullptr) {
        BDirectory dir(folder);
        BEntry entry;
        // Links are followed one by one after listing, so that a link that cannot be followed (into
        // a missing folder, or a loop) is skipped instead of ending the scan of the folder.
        while (dir.InitCheck() == B_OK && dir.GetNextEntry(&entry, false) == B_OK) {
            BPath listed;
            if (entry.GetPath(&listed) != B_OK)
                continue;
            BEntry target(listed.Path(), true);
            BPath path;
            if (target.InitCheck() != B_OK || target.GetPath(&path) != B_OK)
                continue;
            if (!ends_in_llt(path.Path()))
                continue;
            // A fresh table per file, so that a file without "Language" is not listed under the
            // name of the file before it.
            TLLT table;
            if (table.Load(path.Path()) != 0)
                continue;
            (*langs)[table.LanguageName()] = path.Path();
        }
    }
    TLLT builtIn;
    if (builtIn.Load(nullptr, kBuiltInTableId) == 0)
        (*langs)[builtIn.LanguageName()] = "";
}

} // namespace vornak
