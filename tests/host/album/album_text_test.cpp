/*
 * Feeds raw sheet bytes to one decoder, which hands back UTF-8 text and the name of the charset it
 * settled on. One table covers encodings with and without a BOM, the other covers input that must
 * be refused.
 */
#include <host/album/album_text.h>

#include <gtest/gtest.h>

namespace {

// The BOM decides the charset and is left out of the result. The UTF-16 cases give their length,
// since a plain literal would end at its first zero byte.
TEST(AlbumTextTest, DecodesAsTheWriterEncoded) {
    struct Case {
        std::string bytes;
        const char* charset;
        const char* utf8;
    } const cases[] = {
        {"TITLE \"Caf\xC3\xA9\"", "UTF-8", "TITLE \"Café\""},
        {"\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"", "UTF-8", "TITLE \"Café\""},
        {std::string("\xFF\xFET\0I\0\xE9\0", 8), "UTF-16LE", "TIé"},
        {std::string("\xFE\xFF\0T\0I\0\xE9", 8), "UTF-16BE", "TIé"},
        {"Don\x92t \x93Stop\x94", "CP1252", "Don’t “Stop”"},
        // A Russian ripper's sheet in CP1251, and a Japanese one's in Shift-JIS.
        {"PERFORMER \"\xc0\xeb\xeb\xe0 \xcf\xf3\xe3\xe0\xf7\xb8\xe2\xe0\"\r\nTITLE "
         "\"\xc0\xeb\xfc\xe1\xee\xec\"\r\n",
         "CP1251", "PERFORMER \"Алла Пугачёва\"\r\nTITLE \"Альбом\"\r\n"},
        {"TITLE \"\x90\xe7\x82\xc6\x90\xe7\x90\x71\x81\x40\x8f\x74\"\r\n", "CP932",
         "TITLE \"千と千尋　春\"\r\n"},
    };
    for (const Case& each : cases) {
        std::string utf8, charset;
        ASSERT_TRUE(decode_album_text(each.bytes, utf8, charset)) << each.utf8;
        EXPECT_EQ(charset, each.charset);
        EXPECT_EQ(utf8, each.utf8);
    }
}

// The last case has a valid BOM, but its second character decodes to NUL, so a BOM alone is not
// enough to be accepted.
TEST(AlbumTextTest, RefusesTextHoldingANul) {
    // UTF-16 without its BOM, and a binary file by mistake.
    for (std::string bytes : {std::string("T\0I\0", 4), std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                              std::string("\xFF\xFEx\0\0\0", 6)}) {
        std::string utf8, charset;
        EXPECT_FALSE(decode_album_text(bytes, utf8, charset));
    }
}

} // namespace
