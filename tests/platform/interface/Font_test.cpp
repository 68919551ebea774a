#include <interface/DesktopBackendScope.h>
#include <interface/Font.h>
#include <interface/ScriptedDesktopBackend.h>
#include <interface/StringView.h>

#include <gtest/gtest.h>

namespace {

struct WidthCase {
    const char* text;
    int32 length; // -1: the whole text
    float size;
    float width;
};

// The headless metric: half the size per character, a character being one UTF-8 sequence.
TEST(FontMetric, FixedWidthCountsCharactersNotBytes) {
    const WidthCase cases[] = {
        {"", -1, 12, 0},
        {"abc", -1, 12, 18},
        {"\xC3\xA4\xC3\xB6", -1, 12, 12}, // two characters in four bytes
        {"\xE2\x82\xAC x", -1, 12, 18},   // a three-byte character, a space, a letter
        {"abcdef", 3, 12, 18},            // only the first bytes
        {"ab\0cd", 5, 12, 12},            // the text ends at its NUL
        {"\xC3\xA4", 1, 12, 6},           // a cut sequence still counts its lead byte
        {"ab", -1, 20, 20},
        {"ab", 0, 12, 0},
        {"ab", -5, 12, 0},
    };
    for (const WidthCase& c : cases) {
        BFont font;
        font.SetSize(c.size);
        float width = c.length == -1 ? font.StringWidth(c.text) : font.StringWidth(c.text, c.length);
        EXPECT_FLOAT_EQ(width, c.width) << '"' << c.text << "\" length " << c.length;
    }
    EXPECT_FLOAT_EQ(be_plain_font->StringWidth(nullptr), 0);
    font_height height;
    be_plain_font->GetHeight(&height);
    EXPECT_FLOAT_EQ(height.ascent + height.descent, 12);
}

TEST(FontMetric, ScriptedWidthsReachViewsAndScopeRestoresTheDesktop) {
    BStringView view(BRect(0, 0, 99, 19), "v", "Volume");
    EXPECT_FLOAT_EQ(view.StringWidth("Volume"), 36);
    {
        ScriptedDesktopBackend desktop;
        DesktopBackendScope scope(&desktop);
        desktop.SetStringWidth("Volume", 40.3f);
        EXPECT_FLOAT_EQ(view.StringWidth("Volume"), 40.3f);
        // Only the exact text is scripted; a prefix measured by length is not that text.
        EXPECT_FLOAT_EQ(view.StringWidth("Volume", 3), 18);
        EXPECT_FLOAT_EQ(view.StringWidth("Other"), 30);
    }
    EXPECT_FLOAT_EQ(view.StringWidth("Volume"), 36);
}

TEST(FontMetric, ViewFontFollowsSetFontMask) {
    BStringView view(BRect(0, 0, 99, 19), "v", "x");
    BFont big(*be_bold_font);
    big.SetSize(24);
    view.SetFont(&big, B_FONT_SIZE);
    BFont font;
    view.GetFont(&font);
    EXPECT_FLOAT_EQ(font.Size(), 24);
    EXPECT_STREQ(font.Style(), be_plain_font->Style());
    EXPECT_FLOAT_EQ(view.StringWidth("ab"), 24);
    view.SetFont(be_bold_font);
    view.GetFont(&font);
    EXPECT_TRUE(font == *be_bold_font);
}

} // namespace
