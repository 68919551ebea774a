/*
 * Measures and cuts UTF-8 text by terminal columns instead of bytes. decode takes one character
 * from the bytes, char_width gives its columns, and display_width and fit_to_width walk the text
 * with the two, stepping by the length decode reports. That length is at least 1, so the walks end
 * on malformed text too.
 */
#include <host/terminal_text.h>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Decodes the character at text[i]; its length goes to length (1 for a byte that is no UTF-8).
char32_t decode(const std::string& text, size_t i, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    // Stray continuation bytes and the leads C0 and C1, which could only begin overlong forms, get
    // 0.
    size_t need = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (need == 0 || i + need > text.size()) {
        return 0xFFFD;
    }
    // Keeps the lead's payload bits. For C3 A9 the mask is 0x1F, leaving 3; the loop then makes 3
    // << 6 | 0x29 = 0xE9.
    char32_t value = lead & (0xFF >> (need + 1));
    for (size_t k = 1; k < need; k++) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // length is still 1 here, so the caller skips just the lead and decodes again at the
            // next byte.
            return 0xFFFD;
        }
        value = (value << 6) | (next & 0x3F);
    }
    length = need;
    return value;
}

int char_width(char32_t c) {
    // Combining marks and zero-width characters take no column.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE20 && c <= 0xFE2F)) {
        return 0;
    }
    // East Asian Wide and Fullwidth blocks.
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD)) {
        return 2;
    }
    return 1;
}

} // namespace

int display_width(const std::string& text) {
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length;
        width += char_width(decode(text, i, length));
        i += length;
    }
    return width;
}

std::string fit_to_width(const std::string& text, int columns) {
    if (display_width(text) <= columns) {
        return text;
    }
    if (columns <= 0) {
        return std::string();
    }
    // Room for the ellipsis, one column.
    std::string out;
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length;
        const int w = char_width(decode(text, i, length));
        // Of three wide characters in 4 columns one stays: a second would reach 4, over the 3 left
        // beside the ellipsis. The result is then 3 columns wide.
        if (width + w > columns - 1) {
            break;
        }
        out.append(text, i, length);
        width += w;
        i += length;
    }
    return out + "\xE2\x80\xA6";
}

int terminal_columns(int fd) {
    struct winsize size;
    // A terminal that reports a width of 0 is treated like no terminal.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 0;
    }
    return size.ws_col;
}
