#pragma once
/// Modal message boxes and the opening of help documents and web addresses with the user's
/// preferred application. Every alert text is `head`, a blank line, then `body`.

#include <interface/Alert.h>
#include <support/SupportDefs.h>

namespace vornak {

/// Shows an alert titled "Title" with up to three buttons (a null label1 or label2 leaves that
/// button out). Button `escapeIndex` gets the Escape key, every other present button the lower-cased
/// first byte of its label. Returns the index of the pressed button (0 = label0).
int32 show_alert(const char* head, const char* body, const char* label0, const char* label1,
                 const char* label2, int32 escapeIndex, alert_type type);

/// Shows a one-button alert titled `title` ("Title" when null); a null `label` is the full-width
/// "ＯＫ". Returns what BAlert::Go() returns.
int32 show_msg(const char* head, const char* body, const char* label = nullptr,
               alert_type type = B_INFO_ALERT, const char* title = nullptr);

/// Opens the help document `fileName` (relative names are taken in the application's folder) with
/// its preferred application. On failure shows a warning whose body is `failPrefix` followed by
/// the document's path, and returns false.
bool show_help(const char* fileName, const char* failHead, const char* failPrefix);

/// Opens the address `url` with the preferred application of "text/html". On failure shows a warning
/// whose body is `failPrefix` followed by the address, and returns false.
bool show_url(const char* url, const char* failHead, const char* failPrefix);

} // namespace vornak
