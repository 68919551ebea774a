#include <base/dialogs.h>

#include <base/file_helpers.h>

#include <app/Roster.h>
#include <interface/InterfaceDefs.h>
#include <storage/Entry.h>
#include <storage/Path.h>

#include <cstring>
#include <string>
#include <vector>

namespace vornak {

namespace {

const char* const kTitle = "Title";
// Full-width O and K (U+FF2F U+FF2B): the library's own default label, not the ASCII "OK".
const char* const kFullWidthOK = "\xEF\xBC\xAF\xEF\xBC\xAB";

std::string join(const char* head, const char* body) {
    std::string text = head != nullptr ? head : "";
    text += "\n\n";
    if (body != nullptr)
        text += body;
    return text;
}

// Only ASCII capitals change, whatever locale the program runs in; other bytes stay as they are.
char shortcut_for(const char* label, int32 index, int32 escapeIndex) {
    if (index == escapeIndex)
        return B_ESCAPE;
    if (label == nullptr)
        return 0;
    char first = label[0];
    return (first >= 'A' && first <= 'Z') ? char(first - 'A' + 'a') : first;
}

bool launched(status_t status) {
    return status == B_OK || status == B_ALREADY_RUNNING;
}

} // namespace

int32 show_alert(const char* head, const char* body, const char* label0, const char* label1,
                 const char* label2, int32 escapeIndex, alert_type type) {
    std::string text = join(head, body);
    BAlert* alert = new BAlert(kTitle, text.c_str(), label0, label1, label2, B_WIDTH_AS_USUAL, type);
    alert->SetShortcut(0, shortcut_for(label0, 0, escapeIndex));
    if (label1 != nullptr)
        alert->SetShortcut(1, shortcut_for(label1, 1, escapeIndex));
    if (label2 != nullptr)
        alert->SetShortcut(2, shortcut_for(label2, 2, escapeIndex));
    return alert->Go();
}

int32 show_msg(const char* head, const char* body, const char* label, alert_type type, const char* title) {
    std::string text = join(head, body);
    BAlert* alert =
        new BAlert(title != nullptr ? title : kTitle, text.c_str(), label != nullptr ? label : kFullWidthOK,
                   nullptr, nullptr, B_WIDTH_AS_USUAL, B_OFFSET_SPACING, type);
    return alert->Go();
}

bool show_help(const char* fileName, const char* failHead, const char* failPrefix) {
    BEntry entry;
    // An unresolvable name leaves the entry unset, so the launch below fails and the user is told.
    get_entry(fileName, &entry, BASE_DIR_APP, nullptr);
    entry_ref ref;
    entry.GetRef(&ref);
    if (launched(be_roster->Launch(&ref)))
        return true;

    BPath path;
    entry.GetPath(&path);
    std::string body = failPrefix != nullptr ? failPrefix : "";
    if (path.Path() != nullptr)
        body += path.Path();
    show_msg(failHead, body.c_str(), kFullWidthOK, B_WARNING_ALERT);
    return false;
}

bool show_url(const char* url, const char* failHead, const char* failPrefix) {
    const char* address = url != nullptr ? url : "";
    // The whole address is handed over, however long: a fixed buffer would cut it and open a different
    // address.
    std::vector<char> copy(address, address + strlen(address) + 1);
    char* args[1] = {copy.data()};
    status_t status = be_roster->Launch("text/html", 1, args);
    if (launched(status))
        return true;

    std::string body = failPrefix != nullptr ? failPrefix : "";
    body += address;
    show_msg(failHead, body.c_str(), kFullWidthOK, B_WARNING_ALERT);
    return false;
}

} // namespace vornak
