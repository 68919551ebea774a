#include <translators/common/TNameSet.h>

#include <plugin/api/archive_protocol.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Stored {
    std::string bytes;
    bool marked = false;
};

struct Case {
    const char* label;
    LegacyCharset legacy;
    std::vector<Stored> names;
    const char* charset;
    std::vector<std::string> utf8;
};

// Each archive's names as its authors' tools stored them, bytes written out so that no editor or
// compiler charset gets in between.
const std::vector<Case> kCases = {
    {"Shift-JIS, many",
     LegacyCharset::kCp437,
     {{"\x82\xB3\x82\xAD\x82\xE7.wav"},
      {"\x89\xB9\x8A\x79 01.wav"},
      {"\x83\x65\x83\x58\x83\x67/\x8B\xC8.flac"}},
     "CP932",
     {"さくら.wav", "音楽 01.wav", "テスト/曲.flac"}},
    {"Shift-JIS, one short kanji name", LegacyCharset::kCp437, {{"\x8B\xC8.wav"}}, "CP932", {"曲.wav"}},
    {"Shift-JIS in a tar",
     LegacyCharset::kLatin1,
     {{"\x8B\xC8.wav"}, {"\x83\x65\x83\x58\x83\x67.wav"}},
     "CP932",
     {"曲.wav", "テスト.wav"}},
    {"CP437, many",
     LegacyCharset::kCp437,
     {{"caf\x82.wav"},
      {"M\x81ller - \x9A"
       "ber.wav"},
      {"se\xA4or.flac"}},
     "CP437",
     {"café.wav", "Müller - Über.wav", "señor.flac"}},
    {"CP437, one short name", LegacyCharset::kCp437, {{"\x82.wav"}}, "CP437", {"é.wav"}},
    // Each of these alone could pass for Shift-JIS ("B\xE4r" is a valid kanji pair); together they
    // are Latin-1, and every one is read so.
    {"Latin-1 in a tar, many",
     LegacyCharset::kLatin1,
     {{"B\xE4r.wav"},
      {"caf\xE9.wav"},
      {"S\xE9"
       "ance.flac"},
      {"\xC6r\xF8.ogg"}},
     "ISO-8859-1",
     {"Bär.wav", "café.wav", "Séance.flac", "Ærø.ogg"}},
    {"Latin-1 in a tar, one short name", LegacyCharset::kLatin1, {{"B\xE4r.wav"}}, "ISO-8859-1", {"Bär.wav"}},
    {"Latin-1 in a zip",
     LegacyCharset::kCp437,
     {{"caf\xE9.wav"}, {"na\xEFve.wav"}},
     "ISO-8859-1",
     {"café.wav", "naïve.wav"}},
    {"UTF-8 without the flag",
     LegacyCharset::kCp437,
     {{"d\xC3\xA9j\xC3\xA0.wav"}, {"\xE6\x97\xA5\xE6\x9C\xAC.wav"}},
     "UTF-8",
     {"déjà.wav", "日本.wav"}},
    {"ISO-2022-JP",
     LegacyCharset::kLatin1,
     {{"\x1B$B%F%9%H\x1B(B.wav"}, {"plain.wav"}},
     "ISO-2022-JP",
     {"テスト.wav", "plain.wav"}},
    // A marked name stays as it is and has no say in the decision.
    {"marked beside Shift-JIS",
     LegacyCharset::kCp437,
     {{"\xC3\xBC.wav", true}, {"\x82\xB3\x82\xAD\x82\xE7.wav"}},
     "CP932",
     {"ü.wav", "さくら.wav"}},
    // A name the chosen charset cannot read keeps every byte through the legacy charset.
    {"one name no Shift-JIS",
     LegacyCharset::kCp437,
     {{"\x82\xB3\x82\xAD\x82\xE7.wav"}, {"\x83\x65\x83\x58\x83\x67.wav"}, {"x\x82.wav"}},
     "CP932",
     {"さくら.wav", "テスト.wav", "xé.wav"}},
    {"plain ASCII", LegacyCharset::kLatin1, {{"a.wav"}, {"b/c.wav"}}, "UTF-8", {"a.wav", "b/c.wav"}},
};

class TNameSetTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(kNameCharsetVariable); }
    void TearDown() override { unsetenv(kNameCharsetVariable); }
};

TEST_F(TNameSetTest, DecidesOncePerArchiveFromAllItsUnmarkedNames) {
    for (const Case& c : kCases) {
        TNameSet set(c.legacy);
        for (const Stored& name : c.names)
            set.Add(name.bytes, name.marked);
        EXPECT_EQ(c.charset, set.Charset()) << c.label;
        EXPECT_EQ(c.utf8, set.Utf8Names()) << c.label;
    }
}

TEST_F(TNameSetTest, TheEnvironmentForcesTheCharsetOfUnmarkedNames) {
    // These Latin-1 names read as Shift-JIS when the user says so; marked names stay.
    setenv(kNameCharsetVariable, "CP932", 1);
    TNameSet set(LegacyCharset::kLatin1);
    set.Add("B\xE4r.wav", false);
    set.Add("\xC3\xBC.wav", true);
    EXPECT_EQ("CP932", set.Charset());
    EXPECT_EQ((std::vector<std::string>{"B舐.wav", "ü.wav"}), set.Utf8Names());

    // A charset iconv does not know is passed over for the decision.
    setenv(kNameCharsetVariable, "NO-SUCH-CHARSET", 1);
    TNameSet unknown(LegacyCharset::kLatin1);
    unknown.Add("caf\xE9.wav", false);
    EXPECT_EQ("ISO-8859-1", unknown.Charset());
    EXPECT_EQ(std::vector<std::string>{"café.wav"}, unknown.Utf8Names());
}

} // namespace
