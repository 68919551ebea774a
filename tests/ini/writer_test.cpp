// The written layout, when Flush writes, and what a written text reads back as.

#include <tests/ini/ini_test_support.h>

#include <support/DataIO.h>

using ini_test::contents;
using ini_test::dump;
using ini_test::fill;

namespace {

TEST(Writer, SevenLineExample) {
    BMallocIO io;
    TIniFile ini(&io, 2048);
    ini.WriteValue("Version", "2");
    ini.ChangeSection("Window");
    ini.WriteValue("Width", "640");
    ini.WriteComment("size in pixels");
    ini.WriteValue("Height", "480");
    EXPECT_TRUE(ini.Flush(false));
    EXPECT_EQ(contents(io), "Version = 2\n"
                            "\n"
                            "[ Window ]\n"
                            "; size in pixels\n"
                            "Width = 640\n"
                            "Height = 480\n"
                            "\n");
}

// Load a text, flush it with Flush(true), compare the bytes, and check they read back the same.
struct RoundTripCase {
    const char* label;
    std::string text;
    std::string written;
};

const RoundTripCase kRoundTrips[] = {
    {"EmptyStreamWritesOneEmptyLine", "", "\n"},
    {"EmptySectionName", "[]\nk=v\n", "\n[  ]\nk = v\n\n"},
    {"EmptyKey", "=v\n", " = v\n\n"},
    {"CommentsBeforePairs", "[S]\na=1\n; c1\nb=2\n;c2\n", "\n[ S ]\n; c1\n; c2\na = 1\nb = 2\n\n"},
    {"WhiteSpaceDropped", "  [  S  ]\n  k  =  v  \n ;  c  \n", "\n[ S ]\n; c\nk = v\n\n"},
    {"CrLfBecomesLf", "a=1\r\n[S]\r\n", "a = 1\n\n[ S ]\n\n"},
    {"LowerCaseGlobalNameGetsAHead", "[_tinif_globalsec]\nk=v\n", "\n[ _tinif_globalsec ]\nk = v\n\n"},
};

class WriterRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(WriterRoundTrip, WritesAndReadsBack) {
    const RoundTripCase& c = GetParam();
    BMallocIO io;
    fill(io, c.text);
    std::string first;
    {
        TIniFile ini(&io, 2048);
        first = dump(ini);
        EXPECT_TRUE(ini.Flush(true));
    }
    EXPECT_EQ(contents(io), c.written);
    TIniFile again(&io, 2048);
    EXPECT_EQ(dump(again), first);
}

// Listings (and the test names ctest takes from them) show a case by its label, not as a byte dump.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.label;
}

INSTANTIATE_TEST_SUITE_P(Layouts, WriterRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.label);
                         });

// What the reader treats specially does not survive a write and a new load unchanged.
TEST(Writer, StoredTextsTheReaderTreatsSpecially) {
    BMallocIO io;
    {
        TIniFile ini(&io, 2048);
        ini.ChangeSection("a]b");
        ini.WriteValue(" padded ", "  v  ");
        ini.WriteValue("multi", "x\n[Injected]\ny=1");
        ini.WriteComment("a\nb");
    }
    EXPECT_EQ(contents(io), "\n[ a]b ]\n; a\n; b\n padded  =   v  \nmulti = x\n[Injected]\ny=1\n\n");
    TIniFile again(&io, 2048);
    EXPECT_EQ(dump(again), "S _TIniF_GlobalSec\nS a\nC a\nC b\nP padded|v\nP multi|x\nS Injected\nP y|1\n");
}

TEST(Writer, FlushRules) {
    BMallocIO io;
    fill(io, "k=v\n");
    TIniFile ini(&io, 64);
    EXPECT_FALSE(ini.Flush(false)) << "a clean document is not written";
    EXPECT_EQ(contents(io), "k=v\n");

    ini.ChangeSection("New"); // creates a section without marking the document dirty
    EXPECT_FALSE(ini.Flush(false));
    EXPECT_TRUE(ini.Flush(true));
    EXPECT_EQ(contents(io), "k = v\n\n[ New ]\n\n");

    ini.WriteValue("x", "1");
    EXPECT_TRUE(ini.Flush(false));
    EXPECT_FALSE(ini.Flush(false)) << "Flush makes the document clean";

    TIniFile unbound(64);
    unbound.ChangeSection("S");
    unbound.WriteValue("k", "v");
    EXPECT_FALSE(unbound.Flush(true)) << "no stream, nothing written";
}

// Every edit that marks the document dirty, and the ones that do not.
TEST(Writer, EditsThatMarkDirty) {
    struct Edit {
        const char* label;
        void (*apply)(TIniFile&);
        bool dirty;
    };
    const Edit edits[] = {
        {"WriteValue", [](TIniFile& i) { i.WriteValue("a", "2"); }, true},
        {"WriteTyped", [](TIniFile& i) { i.WriteValue("a", 2L); }, true},
        {"WriteComment", [](TIniFile& i) { i.WriteComment("c"); }, true},
        {"DeleteKey", [](TIniFile& i) { i.DeleteKey("a"); }, true},
        {"DeleteMissingKey", [](TIniFile& i) { i.DeleteKey("zz"); }, false},
        {"DeleteSection", [](TIniFile& i) { i.DeleteSection("S"); }, true},
        {"DeleteMissingSection", [](TIniFile& i) { i.DeleteSection("zz"); }, false},
        {"ChangeSection", [](TIniFile& i) { i.ChangeSection("zz"); }, false},
        {"CreateSection", [](TIniFile& i) { i.CreateSection("zz", 0); }, false},
        {"Reads",
         [](TIniFile& i) {
             char buffer[65];
             long n;
             i.ReadValue("a", buffer);
             i.ReadValue("a", &n);
             i.ReadComment(buffer);
         },
         false},
    };
    for (const Edit& edit : edits) {
        BMallocIO io;
        fill(io, "a=1\n[S]\n");
        TIniFile ini(&io, 64);
        edit.apply(ini);
        EXPECT_EQ(ini.Flush(false), edit.dirty) << edit.label;
    }
}

// A flush of a shorter text leaves nothing of the old one behind.
TEST(Writer, StreamEndsWhereTheTextEnds) {
    BMallocIO io;
    fill(io, "[S]\nlong_key_name = a rather long value\nother = 2\n");
    {
        TIniFile ini(&io, 64);
        ini.ChangeSection("S");
        ini.DeleteKey("long_key_name");
    }
    EXPECT_EQ(contents(io), "\n[ S ]\nother = 2\n\n");
}

// A stream that refuses the text is not reported as written, and the edits stay pending.
TEST(Writer, RefusedWriteIsNotSuccess) {
    const std::string text = "k=v\n";
    BMemoryIO readOnly(text.data(), text.size());
    TIniFile ini(&readOnly, 64);
    ini.WriteValue("k", "changed");
    EXPECT_FALSE(ini.Flush(false));
    EXPECT_FALSE(ini.Flush(false)) << "still dirty, still refused";
    char value[65];
    ASSERT_TRUE(ini.ReadValue("k", value));
    EXPECT_STREQ(value, "changed");
}

// A fixed buffer that cannot grow takes a text that fits and refuses one that does not.
TEST(Writer, FixedBufferStream) {
    char buffer[32] = "a=1\nbbbbbbbbbbbbbbbbbbbbbbbbbb\n";
    BMemoryIO io(buffer, sizeof(buffer) - 1);
    TIniFile ini(&io, 64);
    ini.DeleteKey("");
    EXPECT_TRUE(ini.Flush(false));
    off_t size = -1;
    io.GetSize(&size);
    EXPECT_EQ(std::string(buffer, size_t(size)), "a = 1\n\n");

    ini.WriteValue("a", std::string(40, 'x').c_str());
    EXPECT_FALSE(ini.Flush(false));
}

} // namespace
