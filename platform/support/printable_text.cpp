#include <support/printable_text.h>

#include <cstdio>

std::string printable_text(const std::string& text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool layout = keepLayout && (byte == '\n' || byte == '\t');
        if ((byte < 0x20 && !layout) || byte == 0x7f) {
            out += '^';
            // Flipping bit 0x40 gives the caret letter: 0x1b becomes 0x5b '[', and 0x7f becomes
            // 0x3f '?'.
            out += char(byte ^ 0x40);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += escaped;
        } else {
            out += char(byte);
        }
    }
    return out;
}
