// Typed values: the texts written for each type and what those texts, and hand-written ones, read as.

#include <tests/ini/ini_test_support.h>

#include <climits>
#include <cmath>

namespace {

// A document bound to an empty stream, with section "S" current.
struct Doc {
    // The stream starts empty, so ChangeSection has to create "S" before making it current; every
    // later read and write through ini lands there and not in the global section.
    Doc() : ini(&io, 64) { ini.ChangeSection("S"); }
    // Reads the stored text back through the char overload. The buffer is one byte longer than the
    // 64 given to ini, for the terminator, and its initial text shows up in a failure message when
    // the key was not found.
    std::string Text(const char* key) {
        char buffer[65] = "<untouched>";
        ini.ReadValue(key, buffer);
        return buffer;
    }
    // Must stay declared before ini: members are built in this order and destroyed in reverse, and
    // a changed document still writes to its stream when it is destroyed.
    BMallocIO io;
    TIniFile ini;
};

// readBack is separate from value because the text can lose digits: 1234567 is written as
// 1.23457e+06, which reads as 1234570.
struct FloatCase {
    float value;
    const char* text;
    float readBack;
};

// The cases sit on both sides of the switch to exponent form: 100000 is written plainly, 1000000
// becomes 1e+06, and 0.00001 becomes 1e-05.
TEST(Values, FloatTexts) {
    const FloatCase cases[] = {
        {0.5f, "0.5", 0.5f},
        {0.1f, "0.1", 0.1f},
        {100000.0f, "100000", 100000.0f},
        {1000000.0f, "1e+06", 1000000.0f},
        {1234567.0f, "1.23457e+06", 1234570.0f}, // only 6 significant digits survive
        {0.00001f, "1e-05", 0.00001f},
        {-2.25f, "-2.25", -2.25f},
        {0.0f, "0", 0.0f},
    };
    Doc d;
    for (const FloatCase& c : cases) {
        d.ini.WriteValue("f", c.value);
        EXPECT_EQ(d.Text("f"), c.text) << c.value;
        // No case reads back as -1, so a ReadValue that returned true without storing anything
        // would fail the comparison.
        float back = -1;
        EXPECT_TRUE(d.ini.ReadValue("f", &back));
        EXPECT_EQ(back, c.readBack) << c.text;
    }
}

TEST(Values, IntegerAndBoolTexts) {
    Doc d;
    d.ini.WriteValue("t", true);
    d.ini.WriteValue("f", false);
    // The L and LL suffixes select the long and long long overloads. 9000000000 does not fit in 32
    // bits, and LLONG_MIN has no positive counterpart, so code that negates before printing would
    // overflow on it.
    d.ini.WriteValue("n", -42L);
    d.ini.WriteValue("big", 9000000000LL);
    d.ini.WriteValue("min", LLONG_MIN);
    EXPECT_EQ(d.Text("t"), "1");
    EXPECT_EQ(d.Text("f"), "0");
    EXPECT_EQ(d.Text("n"), "-42");
    EXPECT_EQ(d.Text("big"), "9000000000");
    EXPECT_EQ(d.Text("min"), "-9223372036854775808");

    // Each variable starts with something other than the expected result, so an unchanged one is
    // noticed.
    bool t = false, f = true;
    long n = 0;
    long long big = 0, min = 0;
    EXPECT_TRUE(d.ini.ReadValue("t", &t));
    EXPECT_TRUE(d.ini.ReadValue("f", &f));
    EXPECT_TRUE(d.ini.ReadValue("n", &n));
    EXPECT_TRUE(d.ini.ReadValue("big", &big));
    EXPECT_TRUE(d.ini.ReadValue("min", &min));
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(big, 9000000000LL);
    EXPECT_EQ(min, LLONG_MIN);
}

struct ColourCase {
    const char* text;
    rgb_color expected;
};

TEST(Values, Colours) {
    Doc d;
    d.ini.WriteValue("c", rgb_color{255, 128, 0, 255});
    EXPECT_EQ(d.Text("c"), "255 128 0 255");

    const ColourCase cases[] = {
        {"255 128 0 255", {255, 128, 0, 255}},
        {"300 -1 0 0", {44, 255, 0, 0}}, // the low 8 bits of each number
        {"  1\t2 3   4 trailing", {1, 2, 3, 4}},
    };
    // In the second case 300 is 256 + 44, so red reads as 44, and -1 wraps to 255. The third shows
    // that runs of blanks and tabs separate numbers and that text after the fourth is ignored.
    for (const ColourCase& c : cases) {
        d.ini.WriteValue("c", c.text);
        rgb_color got{9, 9, 9, 9};
        EXPECT_TRUE(d.ini.ReadValue("c", &got)) << c.text;
        EXPECT_EQ(got.red, c.expected.red) << c.text;
        EXPECT_EQ(got.green, c.expected.green) << c.text;
        EXPECT_EQ(got.blue, c.expected.blue) << c.text;
        EXPECT_EQ(got.alpha, c.expected.alpha) << c.text;
    }
}

// Hand-written texts: leading blanks are skipped; a text that is not a number of the type leaves the
// variable as it was, yet the key exists, so the result is true.
TEST(Values, TextsThatDoNotParse) {
    Doc d;
    d.ini.WriteValue("blanks", "  42");
    long n = 0;
    EXPECT_TRUE(d.ini.ReadValue("blanks", &n));
    EXPECT_EQ(n, 42);

    // "-" is a sign without digits, and "x1" shows that a number further into the text is not
    // searched for.
    const char* bad[] = {"word", "", "  ", "-", "x1"};
    for (const char* text : bad) {
        d.ini.WriteValue("v", text);
        long l = 7;
        long long ll = 7;
        float f = 7;
        bool b = true;
        rgb_color c{1, 2, 3, 4};
        EXPECT_TRUE(d.ini.ReadValue("v", &l));
        EXPECT_TRUE(d.ini.ReadValue("v", &ll));
        EXPECT_TRUE(d.ini.ReadValue("v", &f));
        EXPECT_TRUE(d.ini.ReadValue("v", &b));
        EXPECT_TRUE(d.ini.ReadValue("v", &c));
        EXPECT_EQ(l, 7) << text;
        EXPECT_EQ(ll, 7) << text;
        EXPECT_EQ(f, 7) << text;
        EXPECT_TRUE(b) << text;
        // The channels promote to int before adding, so the untouched colour gives 1 + 2 + 3 + 4 =
        // 10.
        EXPECT_EQ(c.red + c.green + c.blue + c.alpha, 10) << text;
    }
    d.ini.WriteValue("three", "1 2 3");
    rgb_color c{1, 2, 3, 4};
    d.ini.ReadValue("three", &c);
    EXPECT_EQ(c.alpha, 4) << "fewer than four numbers change nothing";
}

TEST(Values, MissingKeyLeavesOutputs) {
    Doc d;
    char buffer[65] = "keep";
    long l = 5;
    long long ll = 5;
    float f = 5;
    bool b = true;
    rgb_color c{5, 5, 5, 5};
    EXPECT_FALSE(d.ini.ReadValue("none", buffer));
    EXPECT_FALSE(d.ini.ReadValue("none", &l));
    EXPECT_FALSE(d.ini.ReadValue("none", &ll));
    EXPECT_FALSE(d.ini.ReadValue("none", &f));
    EXPECT_FALSE(d.ini.ReadValue("none", &b));
    EXPECT_FALSE(d.ini.ReadValue("none", &c));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(l + ll + f, 15);
    EXPECT_TRUE(b);
    EXPECT_EQ(c.red, 5);
}

// Writing under another letter case changes the stored pair and keeps its key; a new key goes last.
TEST(Values, WriteFindsKeyWithoutCase) {
    BMallocIO io;
    ini_test::fill(io, "[S]\nWidth = 640\nHeight = 480\n");
    {
        // The inner scope matters: there is no Flush call, so the text reaches io only when ini is
        // destroyed at the closing brace.
        TIniFile ini(&io, 64);
        ini.ChangeSection("s");
        ini.WriteValue("width", "800");
        ini.WriteValue("HEIGHT", 600L);
        ini.WriteValue("depth", 24L);
    }
    // The leading empty line closes the global section, which has no pairs here. The head stays
    // "S" although the section was selected as "s".
    EXPECT_EQ(ini_test::contents(io), "\n[ S ]\nWidth = 800\nHeight = 600\ndepth = 24\n\n");
}

} // namespace
