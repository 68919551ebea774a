// The charset decision on texts that do not say theirs, alone: what the hints, the tie-breaks and
// the verdict do. Whole albums in every language are read through the translators elsewhere.

#include <base/TCharsetDetector.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using vornak::CharsetVerdict;
using vornak::TCharsetDetector;
using vornak::TextOrigin;

namespace {

struct Case {
    const char* label;
    TextOrigin origin;
    const char* legacy;
    std::vector<std::string> texts; // bytes as stored
    const char* charset;
    CharsetVerdict::Basis basis;
};

using Basis = CharsetVerdict::Basis;

const std::vector<Case> kCases = {
    {"ASCII needs no decision", TextOrigin::kZip, "CP437", {"a.wav", "b/c.flac"}, "UTF-8", Basis::kNothing},
    {"well-formed UTF-8", TextOrigin::kTar, "ISO-8859-1", {"d\xC3\xA9j\xC3\xA0.wav"}, "UTF-8", Basis::kValid},
    // EUC-JP's "夢" is well-formed UTF-8 (a combining mark with nothing to sit on), but no name.
    {"UTF-8 by chance", TextOrigin::kTar, "ISO-8859-1", {"\xCC\xB4.flac"}, "EUC-JP", Basis::kGuess},
    {"ISO-2022-JP", TextOrigin::kTar, "ISO-8859-1", {"\x1B$B%F%9%H\x1B(B.wav"}, "ISO-2022-JP", Basis::kValid},
    // Katakana whose trail bytes are ASCII letters: "テスト" is "âeâXâg" in CP437, which counted
    // characters, not bytes, and won.
    {"Shift-JIS with ASCII trail bytes",
     TextOrigin::kZipFromDos,
     "CP437",
     {"\x83\x65\x83\x58\x83\x67/\x83\x67\x83\x89\x83\x62\x83\x4E 01.wav"},
     "CP932",
     Basis::kEvidence},
    // CP932 once swallowed the apostrophe and the letter after it: "Don稚".
    {"Windows Western apostrophe",
     TextOrigin::kTar,
     "ISO-8859-1",
     {"Don\x92t Stop.flac"},
     "CP1252",
     Basis::kGuess},
    // One DOS letter reads as a letter in most DOS pages: the legacy page keeps it, unsure.
    {"one DOS letter", TextOrigin::kZipFromDos, "CP437", {"\x82.wav"}, "CP437", Basis::kGuess},
    // KOI8-R read as CP1251 turns the case of every letter: "пРИВЕТ".
    {"KOI8-R against CP1251",
     TextOrigin::kTar,
     "ISO-8859-1",
     {"\xF0\xD2\xC9\xD7\xC5\xD4 \xED\xC9\xD2.ogg", "\xE4\xCF\xCD/\xF3\xCF\xCE.ogg"},
     "KOI8-R",
     Basis::kEvidence},
    // Hebrew letters read as Cyrillic ones look like lower-case Russian, but break its spelling.
    {"CP1255 against CP1251",
     TextOrigin::kTar,
     "ISO-8859-1",
     {"\xF9\xEC\xE5\xED \xF2\xEC\xE9\xEB\xED.flac",
      "\xE9\xF8\xE5\xF9\xEC\xE9\xED \xF9\xEC \xE6\xE4\xE1.flac"},
     "CP1255",
     Basis::kEvidence},
};

class CharsetDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("LC_ALL", "C", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }

    CharsetVerdict Decide(TextOrigin origin, const char* legacy, const std::vector<std::string>& texts) {
        TCharsetDetector detector(origin, legacy);
        for (const std::string& text : texts)
            detector.Add(text);
        return detector.Decide(converter);
    }

    vornak::TTextConverter converter;
};

TEST_F(CharsetDetectorTest, DecidesFromAllTextsTogether) {
    for (const Case& c : kCases) {
        CharsetVerdict verdict = Decide(c.origin, c.legacy, c.texts);
        EXPECT_EQ(c.charset, verdict.charset) << c.label;
        EXPECT_EQ(int(c.basis), int(verdict.basis)) << c.label << ": " << verdict.Describe();
    }
}

// "Сон" in CP866 is a word in CP866 alone among the DOS pages, but its bytes read as "Бн" plus a
// symbol in CP1251; the zip's maker decides which pages are weighed at all.
TEST_F(CharsetDetectorTest, TheMakerWeighsThePagesNeverRulesOne) {
    const std::vector<std::string> dos = {"\x91\xAE\xAD.mp3"};
    EXPECT_EQ("CP866", Decide(TextOrigin::kZipFromDos, "CP437", dos).charset);
    EXPECT_EQ("CP866", Decide(TextOrigin::kZipFromUnix, "CP437", dos).charset);
    // Windows Western in a zip from Unix: the Windows page still wins on its letters.
    const std::vector<std::string> ansi = {"Caf\xE9 Na\xEFve/M\xFCller.wav", "S\xE9"
                                                                             "ance.wav"};
    EXPECT_EQ("ISO-8859-1", Decide(TextOrigin::kZipFromUnix, "CP437", ansi).charset);
    EXPECT_EQ("ISO-8859-1", Decide(TextOrigin::kZipFromDos, "CP437", ansi).charset);
}

// The locale breaks a tie between readings the texts cannot tell apart, and nothing more.
TEST_F(CharsetDetectorTest, TheLocaleBreaksTiesOnly) {
    const std::vector<std::string> one = {"A\xFEk.flac"}; // "Aşk" in CP1254, "Aþk" in CP1252
    CharsetVerdict plain = Decide(TextOrigin::kTar, "ISO-8859-1", one);
    EXPECT_FALSE(plain.Sure()) << plain.Describe();
    setenv("LC_ALL", "tr_TR.UTF-8", 1);
    EXPECT_EQ("CP1254", Decide(TextOrigin::kTar, "ISO-8859-1", one).charset);
    // An album in another language stays what its letters say.
    const std::vector<std::string> russian = {
        "\xC4\xC4\xD2 - \xD7\xF2\xEE \xF2\xE0\xEA\xEE\xE5 \xEE\xF1\xE5\xED\xFC.flac",
        "\xD0\xEE\xE4\xE8\xED\xE0.flac"};
    EXPECT_EQ("CP1251", Decide(TextOrigin::kTar, "ISO-8859-1", russian).charset);
}

TEST_F(CharsetDetectorTest, TellsHowSureItIs) {
    EXPECT_EQ("", (CharsetVerdict{"UTF-8", Basis::kNothing, {}}.Describe()));
    EXPECT_EQ("CP866, sure", (CharsetVerdict{"CP866", Basis::kEvidence, {}}.Describe()));
    EXPECT_EQ("CP932, as the user asked", (CharsetVerdict{"CP932", Basis::kForced, {}}.Describe()));
    EXPECT_EQ("CP866, unsure (CP1251 reads nearly as well)",
              (CharsetVerdict{"CP866", Basis::kGuess, "CP1251"}.Describe()));
}

TEST(PlausibleUtf8Test, TellsNamesFromBytesThatHappenToBeUtf8) {
    const struct {
        const char* text;
        bool plausible;
    } cases[] = {
        {"plain.wav", true},
        {"caf\xC3\xA9.wav", true},
        {"cafe\xCC\x81.wav", true}, // a combining accent on its letter, as macOS writes names
        {"\xCC\x81.wav", false},    // the accent alone
        {"a\xC2\x92"
         "b.wav",
         false},                     // a C1 control
        {"\xEE\x80\x80.wav", false}, // private use
        {"caf\xE9.wav", false},      // not UTF-8 at all
        {"\xE6\x97\xA5\xE6\x9C\xAC.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.plausible, vornak::is_plausible_utf8(c.text)) << c.text;
}

} // namespace
