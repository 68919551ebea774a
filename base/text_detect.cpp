/*
 * Judges text by counting bytes up to the terminating zero. The line-break test compares two
 * totals, while the charset test walks the text as if it were UTF-8 and counts what does not fit.
 */
#include <base/text_detect.h>

#include <cstring>

namespace vornak {

int32 detect_cr_type(const char* text) {
    int32 cr = 0;
    int32 lf = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\r')
            cr++;
        else if (*p == '\n')
            lf++;
    }
    if (cr == lf && cr != 0)
        return CR_TYPE_CRLF;
    if (cr > lf)
        return CR_TYPE_CR;
    return CR_TYPE_LF;
}

int32 detect_charset(const char* text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    int32 escapes = 0;
    int32 malformed = 0;
    size_t i = 0;
    while (i < n) {
        unsigned char b = bytes[i];
        if (b < 0x80) {
            if (b == 0x1B)
                escapes++;
            i++;
        } else if (b < 0xC0) {
            malformed++;
            i++;
        } else {
            // Leading one bits minus one: the continuation bytes the lead byte announces.
            size_t follow = 0;
            // For 0xE3, binary 11100011, the mask meets ones at 0x40 and 0x20 and stops at 0x10,
            // so follow is 2.
            for (unsigned char mask = 0x40; (b & mask) != 0 && mask != 0; mask >>= 1)
                follow++;
            for (size_t k = 1; k <= follow; k++) {
                // Positions at or past the end are malformed and never read.
                if (i + k >= n || (bytes[i + k] & 0xC0) != 0x80)
                    malformed++;
            }
            i += 1 + follow;
        }
    }
    // Escapes are tested first because an escape byte is plain 7-bit and never counts as
    // malformed: ISO-2022-JP text would otherwise pass as UTF-8.
    if (escapes > 0)
        return B_JIS_CONVERSION;
    if (malformed == 0)
        return B_UNICODE_CONVERSION;
    return B_SJIS_CONVERSION;
}

bool is_char_begin_byte(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b < 0x80 || b >= 0xC0;
}

double abs(double x) {
    return x >= 0 ? x : -x;
}

} // namespace vornak
