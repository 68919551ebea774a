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

// What a sink was handed, in order: names, and the verdict as "=" and its text.
struct RecordingSink : TNameSet::TSink {
    std::vector<std::string> handed;
    status_t TakeVerdict(const std::string& verdict) override {
        handed.push_back("=" + verdict);
        return B_OK;
    }
    status_t TakeName(const std::string& utf8) override {
        handed.push_back(utf8);
        return B_OK;
    }
};

TEST_F(TNameSetTest, ASinkGetsWhatTheWholeSetReadsInOrder) {
    for (const Case& c : kCases) {
        TNameSet whole(c.legacy);
        RecordingSink sink;
        TNameSet streamed(c.legacy, &sink);
        for (const Stored& name : c.names) {
            whole.Add(name.bytes, name.marked);
            streamed.Add(name.bytes, name.marked);
        }
        ASSERT_EQ(B_OK, streamed.Finish());
        std::vector<std::string> expected = whole.Utf8Names();
        if (!whole.Verdict().Describe().empty()) {
            // Told before the first name that needed it.
            size_t first = 0;
            auto plain = [](const std::string& bytes) {
                for (unsigned char b : bytes) {
                    if (b >= 0x80 || b == 0x1B)
                        return false;
                }
                return true;
            };
            while (first < c.names.size() && (c.names[first].marked || plain(c.names[first].bytes)))
                first++;
            expected.insert(expected.begin() + std::ptrdiff_t(first), "=" + whole.Verdict().Describe());
        }
        EXPECT_EQ(expected, sink.handed) << c.label;
    }
}

TEST_F(TNameSetTest, NamesGoAsSoonAsNothingToComeCanChangeThem) {
    RecordingSink sink;
    TNameSet set(LegacyCharset::kLatin1, &sink);
    set.Add("a.wav", false);
    set.Add("b/", false, true);
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b/"}), sink.handed);
    // A name that needs the decision waits, and so does every name after it.
    set.Add("B\xE4r.wav", false);
    set.Add("c.wav", false);
    EXPECT_EQ(2u, sink.handed.size());
    ASSERT_EQ(B_OK, set.Finish());
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b/", "=" + set.Verdict().Describe(), "Bär.wav", "c.wav"}),
              sink.handed);

    // Once the names read fill what the decision reads, it is taken before the listing ends, and it is
    // the one the whole listing gives.
    RecordingSink early;
    TNameSet many(LegacyCharset::kLatin1, &early);
    TNameSet whole(LegacyCharset::kLatin1);
    size_t added = 0;
    for (size_t bytes = 0; bytes <= vornak::TCharsetDetector::kSampleBytes; added++) {
        const std::string name = "Chanson \xE9t\xE9 " + std::to_string(added) + ".flac";
        many.Add(name, false);
        whole.Add(name, false);
        bytes += name.size();
    }
    EXPECT_EQ(added + 1, early.handed.size());
    EXPECT_EQ("=" + whole.Verdict().Describe(), early.handed.front());

    // Held, nothing goes until it is let go.
    RecordingSink held;
    TNameSet waiting(LegacyCharset::kLatin1, &held);
    ASSERT_EQ(B_OK, waiting.Hold(true));
    waiting.Add("a.wav", false);
    EXPECT_TRUE(held.handed.empty());
    ASSERT_EQ(B_OK, waiting.Hold(false));
    EXPECT_EQ(std::vector<std::string>{"a.wav"}, held.handed);
}

TEST_F(TNameSetTest, TheSinksRefusalEndsTheHandingOver) {
    struct Refusing : TNameSet::TSink {
        status_t TakeVerdict(const std::string&) override { return B_OK; }
        status_t TakeName(const std::string&) override { return B_CANCELED; }
    } sink;
    TNameSet set(LegacyCharset::kLatin1, &sink);
    EXPECT_EQ(B_CANCELED, set.Add("a.wav", false));
    set.Add("B\xE4r.wav", false);
    EXPECT_EQ(B_CANCELED, set.Finish());
}

} // namespace
