// TPlayerTexts: the desktop player's texts from the language tables, in the user's language.

#include <host/TPlayerTexts.h>

#include <llt/TLLT.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

const std::string kShipped = KESTRUNE_LANGUAGES_DIR;

std::string table(const char* language, const std::string& data) {
    return std::string("[Informations]\nHeader = LLT File Format 100\nLanguage = ") + language +
           "\n[Data]\n" + data;
}

TEST(PlayerTexts, TheLanguageComesFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> preferred;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE"}},
        {nullptr, nullptr, "fr_FR@euro", "de_DE.UTF-8", {"fr_FR"}},
        {nullptr, "pt_BR.UTF-8", "fr_FR", "de_DE", {"pt_BR"}},
        {"de_AT:de:en", nullptr, nullptr, "en_US.UTF-8", {"de_AT", "de", "en", "en_US"}},
        // LANGUAGE is not asked when the locale is exactly C, as gettext does; C.UTF-8 asks it.
        {"de", nullptr, nullptr, "C", {"en"}},
        {"de", nullptr, nullptr, "POSIX", {"en"}},
        {"de", "C.UTF-8", nullptr, "de_DE", {"de", "en"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"", "", "", "sv_SE", {"sv_SE"}},
    };
    for (const Case& c : cases) {
        ScopedEnv language("LANGUAGE", c.language);
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TPlayerTexts::PreferredLanguages(), c.preferred)
            << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(PlayerTexts, TheShippedGermanTableIsChosenAndUsed) {
    TPlayerTexts texts;
    EXPECT_EQ(texts.SetLanguage(kShipped, {"de_DE"}), "de");
    EXPECT_STREQ(texts.Text("Menu.File"), "Datei");
    EXPECT_STREQ(texts.Text("Label.Volume"), "Lautstärke");
    EXPECT_EQ(texts.Format("Status.Summary", {"3", texts.Text("Verb.played"), "1", "0", "0:07"}),
              "3 abgespielt, 1 übersprungen, 0 fehlgeschlagen, insgesamt 0:07");
}

TEST(PlayerTexts, EnglishIsBuiltInAndTheFallback) {
    TPlayerTexts texts;
    EXPECT_STREQ(texts.Text("Menu.File"), "File");
    // A language nobody shipped, and no folder at all, leave English.
    EXPECT_EQ(texts.SetLanguage(kShipped, {"sv_SE", "fi"}), "en");
    EXPECT_EQ(texts.SetLanguage("/nonexistent", {"de"}), "en");
    EXPECT_STREQ(texts.Text("Button.Play"), "Play");
    // A key no table has shows as itself.
    EXPECT_STREQ(texts.Text("No.Such.Key"), "No.Such.Key");
}

TEST(PlayerTexts, ATextTheTableLacksStaysEnglish) {
    ScopedTempFolder folder;
    folder.write("nl.llt", table("Nederlands", "Menu.File = Bestand\n"));
    // Not a table: skipped by the discovery, not taken for Danish.
    folder.write("da.llt", "[Data]\nMenu.File = Fil\n");
    TPlayerTexts texts;
    EXPECT_EQ(texts.SetLanguage(folder.path(), {"da", "nl_BE"}), "nl");
    EXPECT_STREQ(texts.Text("Menu.File"), "Bestand");
    EXPECT_STREQ(texts.Text("Menu.Quit"), "Quit");
}

TEST(PlayerTexts, FormatFillsInTheArguments) {
    TPlayerTexts texts;
    EXPECT_EQ(texts.Format("Window.TitlePlaying", {"Low A.flac"}), "Kestrune Player — Low A.flac");
    EXPECT_EQ(texts.Format("Outcome.FailedAfter", {"0:01", "decoding failed"}),
              "failed after 0:01: decoding failed");
    // A placeholder without an argument stays as it is.
    EXPECT_EQ(texts.Format("Outcome.FailedAfter", {"0:01"}), "failed after 0:01: %2");
}

// The shipped German table has every English text, with the same placeholders: a text the German
// lacks would show in English in the middle of German ones.
TEST(PlayerTexts, TheShippedGermanTableIsComplete) {
    TLLT english, german;
    ASSERT_EQ(english.Load((kShipped + "/en.llt").c_str()), 0);
    ASSERT_EQ(german.Load((kShipped + "/de.llt").c_str()), 0);
    const std::regex placeholder("%[1-9]");
    auto placeholders = [&placeholder](const std::string& text) {
        std::multiset<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
            found.insert(it->str());
        return found;
    };
    for (const auto& [key, text] : english.TextMap()) {
        auto translated = german.TextMap().find(key);
        ASSERT_NE(translated, german.TextMap().end()) << key << " has no German text";
        EXPECT_EQ(placeholders(translated->second), placeholders(text)) << key;
    }
    EXPECT_EQ(german.TextMap().size(), english.TextMap().size());
}

} // namespace
