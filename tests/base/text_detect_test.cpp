/*
 * Checks guesses about plain text, namely its line break style and its character set, along with
 * two small helpers. The guesses are fed from tables, and a separate case places a cut-off
 * sequence right before inaccessible memory to show that detection stops at the NUL.
 */
#include <base/text_detect.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace vornak;

TEST(TextDetect, LineBreakKinds) {
    struct Case {
        const char* text;
        int32 expected;
    };
    // The rows fit a comparison of how many CRs and LFs occur: equal counts above zero mean CRLF
    // in either order, more CRs mean CR, and the rest is LF. "a\rb\nc\n" has one CR against two
    // LFs, so LF.
    const Case cases[] = {
        {"", CR_TYPE_LF},          {"no breaks", CR_TYPE_LF},
        {"a\nb\n", CR_TYPE_LF},    {"a\r\nb\r\n", CR_TYPE_CRLF},
        {"a\n\rb", CR_TYPE_CRLF},  {"a\rb\rc\n", CR_TYPE_CR},
        {"a\rb\nc\n", CR_TYPE_LF}, {"a\rb\r", CR_TYPE_CR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect_cr_type(c.text), c.expected) << testing::PrintToString(c.text);
}

TEST(TextDetect, Charsets) {
    struct Case {
        const char* name;
        const char* text;
        int32 expected;
    };
    // A lead byte announces how many continuation bytes follow, and a sequence that breaks this
    // promise means Shift-JIS. An escape counts for JIS only where a new character may begin, so
    // after 0xC3 it is just a wrong continuation byte.
    const Case cases[] = {
        {"empty", "", B_UNICODE_CONVERSION},
        {"7-bit", "plain text", B_UNICODE_CONVERSION},
        {"two-byte UTF-8", "caf\xC3\xA9", B_UNICODE_CONVERSION},
        {"three-byte UTF-8", "\xE3\x81\x82\xE3\x81\x84", B_UNICODE_CONVERSION},
        {"escape", "\x1B$B$\"\x1B(B", B_JIS_CONVERSION},
        {"escape wins over malformed", "\x82\xA0\x1B", B_JIS_CONVERSION},
        {"escape inside a sequence is malformed, not JIS", "\xC3\x1B", B_SJIS_CONVERSION},
        {"Shift-JIS character", "\x82\xA0", B_SJIS_CONVERSION},
        {"lone continuation byte", "a\x80", B_SJIS_CONVERSION},
        {"truncated sequence", "ab\xE3\x81", B_SJIS_CONVERSION},
        {"0xFF announces seven", "\xFF\x80\x80\x80\x80\x80\x80\x80", B_UNICODE_CONVERSION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect_charset(c.text), c.expected) << c.name;
}

TEST(TextDetect, TruncatedSequenceReadsNothingPastTheEnd) {
    // The lead byte and its NUL sit at the very end of a page; the next page is inaccessible.
    long page = sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(
        mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, size_t(page), PROT_NONE), 0);
    // 0xFF lands on the last but one byte of the readable page and the NUL on the last. The lead
    // byte announces seven more, so trusting it would read into the protected page and crash.
    char* text = pages + page - 2;
    text[0] = '\xFF';
    text[1] = '\0';
    EXPECT_EQ(detect_charset(text), B_SJIS_CONVERSION);
    munmap(pages, size_t(page) * 2);
}

TEST(TextDetect, CharBeginBytesAndAbs) {
    // Only 0x80 to 0xBF continue a character; 0x7F and 0xC0 are the neighbours just outside that
    // range.
    for (unsigned char byte : {0x00, 0x41, 0x7F, 0xC0, 0xC3, 0xFF})
        EXPECT_TRUE(is_char_begin_byte(char(byte))) << int(byte);
    for (unsigned char byte : {0x80, 0xA0, 0xBF})
        EXPECT_FALSE(is_char_begin_byte(char(byte))) << int(byte);

    EXPECT_EQ(vornak::abs(-2.5), 2.5);
    EXPECT_EQ(vornak::abs(2.5), 2.5);
    double negativeZero = vornak::abs(-0.0);
    EXPECT_EQ(negativeZero, 0.0);
    // Negative zero equals zero in a comparison, so only the sign bit shows that it is kept,
    // unlike with std::fabs.
    EXPECT_TRUE(std::signbit(negativeZero));
}
