/*
 * Checks a byte string class through its visible text and length: building, case, comparison,
 * searching, replacing and direct access to the buffer. Offsets and lengths count bytes, and only
 * CountChars counts UTF-8 characters. Several tests carry one string through a chain of edits, so
 * a changed step shifts the expectations after it.
 */
#include <support/String.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(BString, AppendsAndMeasures) {
    BString text;
    EXPECT_EQ(text.Length(), 0);
    ASSERT_NE(text.String(), nullptr);
    EXPECT_STREQ(text.String(), "");

    // The last length cuts "defXYZ" to "def". Together with the two += calls that makes 2 + 2 + 3
    // + 1 + 1 = 9 bytes.
    text.Append("ab").Append('c', 2).Append("defXYZ", 3);
    text += "/";
    text += 'g';
    // Appending null leaves the text as it was.
    text.Append(nullptr);
    EXPECT_STREQ(text.String(), "abccdef/g");
    EXPECT_EQ(text.Length(), 9);

    BString limited("abcdef", 3);
    EXPECT_STREQ(limited.String(), "abc");
    BString fromNull(static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromNull.String(), "");
    // The accented letter takes two bytes, so six bytes count as five characters.
    EXPECT_EQ(BString("h\xC3\xA9llo").CountChars(), 5);
}

TEST(BString, CaseAndComparison) {
    BString name("Mixed Case 1\xE9");
    name.ToUpper();
    EXPECT_STREQ(name.String(), "MIXED CASE 1\xE9") << "bytes above 0x7F stay";
    name.ToLower();
    EXPECT_STREQ(name.String(), "mixed case 1\xE9");

    // The results are compared for equality, so Compare and ICompare must return exactly -1, 0 or
    // 1 and not just the right sign.
    struct Case {
        const char* a;
        const char* b;
        int compare;
        int icompare;
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},  {"abc", "abd", -1, -1}, {"b", "a", 1, 1},
        {"ABC", "abc", -1, 0}, {"", "a", -1, -1},      {"ab", "abc", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(BString(c.a).Compare(c.b), c.compare);
        EXPECT_EQ(BString(c.a).Compare(BString(c.b)), c.compare);
        EXPECT_EQ(BString(c.a).ICompare(c.b), c.icompare);
        EXPECT_EQ(BString(c.a) == c.b, c.compare == 0);
        EXPECT_EQ(BString(c.a) < BString(c.b), c.compare < 0);
    }
    EXPECT_EQ(BString("abcX").Compare("abcY", 3), 0);
}

TEST(BString, FindsAndReplaces) {
    BString path("/a/b/a/c");
    EXPECT_EQ(path.FindFirst("a"), 1);
    // The search begins at byte 2, past the match at 1, but the result still counts from the start
    // of the string.
    EXPECT_EQ(path.FindFirst("a", 2), 5);
    EXPECT_EQ(path.FindFirst("zz"), B_ERROR);
    EXPECT_EQ(path.FindLast('/'), 6);
    EXPECT_EQ(path.FindLast("a"), 5);
    EXPECT_EQ(path.IFindFirst("B"), 3);

    path.ReplaceAll("a", "xx");
    EXPECT_STREQ(path.String(), "/xx/b/xx/c");
    path.ReplaceFirst("xx", "y");
    EXPECT_STREQ(path.String(), "/y/b/xx/c");
    // Removing three bytes leaves "b/xx/c", and the cut to three then leaves "b/x".
    path.Remove(0, 3).Truncate(3);
    EXPECT_STREQ(path.String(), "b/x");
    path.Insert("<", 0).Prepend("[");
    EXPECT_STREQ(path.String(), "[<b/x");
    // An index past the end yields a zero byte.
    EXPECT_EQ(path.ByteAt(99), 0);

    BString into;
    BString("abcdef").CopyInto(into, 2, 10);
    EXPECT_STREQ(into.String(), "cdef") << "a range past the end is cut";
}

TEST(BString, BufferAccess) {
    BString text("ab");
    char* buffer = text.LockBuffer(10);
    std::strcpy(buffer, "written");
    // Without a length, the string is measured up to its terminator, so the writer must have left
    // one.
    text.UnlockBuffer();
    EXPECT_STREQ(text.String(), "written");
    EXPECT_EQ(text.Length(), 7);
    // A request for 0 keeps the present text, and the explicit length on unlocking then cuts it to
    // three bytes.
    text.LockBuffer(0);
    text.UnlockBuffer(3);
    EXPECT_STREQ(text.String(), "wri");
}
