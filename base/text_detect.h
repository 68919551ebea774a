#pragma once
/// Byte-level looks at zero-terminated text: its line breaks, its encoding, UTF-8 character starts.

#include <support/SupportDefs.h>
#include <support/UTF8.h>

namespace vornak {

/// Line-break kinds of detect_cr_type.
enum {
    CR_TYPE_LF = 0,   ///< line feeds, or no line break at all
    CR_TYPE_CRLF = 1, ///< carriage return and line feed pairs
    CR_TYPE_CR = 2,   ///< carriage returns alone
};

/// Which line break text uses, judged by the counts of CR and LF bytes.
int32 detect_cr_type(const char* text);
/// Which of UTF-8, JIS and Shift-JIS text is in: the platform's B_UNICODE_CONVERSION (UTF-8, pure
/// 7-bit text included), B_JIS_CONVERSION (escape bytes: ISO-2022-JP) or B_SJIS_CONVERSION (8-bit
/// text that is not well-formed UTF-8), all from <support/UTF8.h>.
int32 detect_charset(const char* text);
/// Whether c can begin a UTF-8 character (0x00-0x7F, 0xC0-0xFF).
bool is_char_begin_byte(char c);
/// The absolute value of x; negative zero comes back unchanged.
double abs(double x);

} // namespace vornak
