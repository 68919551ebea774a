/*
 * Checks the helpers that trim, cut, search, replace and change file extensions in plain char
 * buffers. The tests run tables of inputs and compare the return value and, where text is written,
 * the buffer left behind. Positions count from 1, which leaves 0 free to mean "not found" in
 * instr. The trim, mid and repstr tests also pass one buffer as both source and destination.
 */
#include <base/zstring.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TrimCase {
    const char* source;
    const char* left;
    const char* right;
    const char* both;
};

} // namespace

TEST(ZString, TrimTable) {
    const TrimCase cases[] = {
        {"", "", "", ""},
        {" \t\n\v\f\r", "", "", ""},
        {"\t x ", "x ", "\t x", "x"},
        {"x", "x", "x", "x"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // bytes from 0x80 up are never white space
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[32];
        EXPECT_EQ(trimleft(dest, c.source), int(std::strlen(c.left)));
        EXPECT_STREQ(dest, c.left);
        EXPECT_EQ(trimright(dest, c.source), int(std::strlen(c.right)));
        EXPECT_STREQ(dest, c.right);
        EXPECT_EQ(trim(dest, c.source), int(std::strlen(c.both)));
        EXPECT_STREQ(dest, c.both);

        // In place, as the INI parser uses them.
        char buffer[32];
        std::strcpy(buffer, c.source);
        trim(buffer, buffer);
        EXPECT_STREQ(buffer, c.both);
        // trim has already changed the buffer, so the source is copied in again before trimleft.
        std::strcpy(buffer, c.source);
        trimleft(buffer, buffer);
        EXPECT_STREQ(buffer, c.left);
    }
}

TEST(ZString, MidTable) {
    struct Case {
        int start;
        int count;
        const char* expected;
    };
    // Start 2 with count 3 gives "bcd". Count 0 takes the rest, while a negative count or a start
    // past the end gives "". With 0x7fffffff, start plus count no longer fits an int.
    const Case cases[] = {
        {2, 3, "bcd"},
        {5, 0, "ef"},
        {5, 10, "ef"},
        {7, 0, ""},
        {2, -1, ""},
        {1, 0, "abcdef"},
        {1, 0x7fffffff, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
        // Filled beforehand so that an empty result passes only if the terminator is written.
        char dest[16] = "garbage";
        EXPECT_EQ(mid(dest, "abcdef", c.start, c.count), int(std::strlen(c.expected)));
        EXPECT_STREQ(dest, c.expected);
    }

    char line[] = "[section]";
    EXPECT_EQ(mid(line, line, 2, 0), 8);
    EXPECT_STREQ(line, "section]");
}

TEST(ZString, InstrTable) {
    struct Case {
        const char* text;
        const char* find;
        int start;
        int expected;
    };
    // An empty search text matches at the start position itself, here 3.
    const Case cases[] = {
        {"a=b=c", "=", 1, 2}, {"a=b=c", "=", 3, 4},   {"a=b=c", "=", 5, 0},
        {"a=b=c", "", 3, 3},  {"a=b=c", "b=c", 1, 3}, {"", "=", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instr(c.text, c.find, c.start), c.expected) << c.text << " / " << c.find << " @" << c.start;
}

TEST(ZString, Repstr) {
    struct Case {
        const char* find;
        const char* replacement;
        int start;
        int result;
        const char* expected;
    };
    // The result is the length of the text replaced, not its position: "-" at position 2 gives 1.
    // An empty search text inserts at the start and returns 0 too, so 0 alone does not mean dest
    // was left untouched.
    const Case cases[] = {
        {"-", "+", 1, 1, "a+b-c"},     {"-", "+", 3, 1, "a-b+c"}, {"-", "<->", 1, 1, "a<->b-c"},
        {"b-c", "", 1, 3, "a-"},       {"", "#", 3, 0, "a-#b-c"}, {"x", "+", 1, 0, "untouched"},
        {"-", "+", 5, 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " -> " + c.replacement);
        char dest[32] = "untouched";
        EXPECT_EQ(repstr(dest, "a-b-c", c.find, c.replacement, c.start), c.result);
        EXPECT_STREQ(dest, c.expected);
    }

    // The replacement is two characters longer, so in place the tail " two" has to move before it
    // is overwritten.
    char same[32] = "one two two";
    EXPECT_EQ(repstr(same, same, "two", "three", 1), 3);
    EXPECT_STREQ(same, "one three two");
}

TEST(ZString, ReextTable) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    // The extension comes without its dot, and a path with no dot gets one added.
    const Case cases[] = {
        {"song.mp3", "wav", "song.wav"}, {"README", "txt", "README.txt"},
        {"a.b/c", "x", "a.x"}, // the last dot of the whole path, even in a folder name
        {"name.", "x", "name.x"},        {"", "x", ".x"},
    };
    for (const Case& c : cases) {
        char dest[32];
        EXPECT_EQ(reext(c.path, c.ext, dest), dest);
        EXPECT_STREQ(dest, c.expected) << c.path;
    }
}
