#pragma once
/// Text from outside (file and entry names, translator messages) made safe to write to a terminal.

#include <string>

/// Control characters are shown in caret form ("^[" for Escape, "^?" for Delete) and C1 controls
/// written in UTF-8 (C2 80 to C2 9F) as "\u0080" and the like, so that such a text can never drive the
/// terminal (move the cursor, retitle the window, ...). keepLayout keeps line feed and tab as they
/// are, for multi-line texts; a name keeps nothing.
std::string printable_text(const std::string& text, bool keepLayout = false);
