/*
 * Checks how a table of keys and texts is loaded from INI-style text and read back. Text reaches
 * TLLT::Load as a file path, a caller's TIniFile or a string resource, and the tests then compare
 * the resulting map, the descriptive strings and the lookups made through Text. The expected
 * values fix the order of work: a header check first, then escape decoding, then one pass of
 * reference resolution in key order. Tests that load twice into one table show that a load merges
 * into what is there, and that a failed load changes nothing.
 */
#include <tests/llt/llt_test_support.h>

#include <ini/TIniFile.h>
#include <llt/TLLT.h>

#include <interface/AlertBackendScope.h>
#include <interface/ScriptedAlertBackend.h>
#include <storage/Resources.h>
#include <support/DataIO.h>
#include <support/TypeConstants.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using TextMap = std::map<std::string, std::string>;

// One text that exercises both transformations. "#s" and "#n" turn Greeting into "Hello, world!"
// plus a newline, and @AppName@ turns Title into "Demo settings". The resource test stores the
// same bytes, so a change here affects its expectations too.
const std::string kExample = "[Informations]\n"
                             "Header = LLT File Format 100\n"
                             "Language = English\n"
                             "[Data]\n"
                             "AppName = Demo\n"
                             "Greeting = Hello,#sworld!#n\n"
                             "Title = @AppName@ settings\n";

// Loads text through a document bound to memory, as a caller's TIniFile would.
int32 load_text(TLLT* table, const std::string& text, int L = TLLT::kLineLength) {
    // The stream reads straight from the caller's string, which therefore has to outlive this
    // call. It is declared before the document so that it is destroyed after it.
    BMemoryIO stream(text.data(), text.size());
    TIniFile ini(&stream, L);
    return table->Load(&ini);
}

// Gives the shared folder fixture its own suite name. Each test gets a new fixture object and so a
// new folder, which is why file names can repeat between tests.
class TLLTTest : public LltFolderTest {};

TEST_F(TLLTTest, LoadsTheExampleFromAFile) {
    TLLT table;
    ASSERT_EQ(table.Load(Write("en.llt", kExample).c_str()), 0);
    EXPECT_EQ(table.TextMap(),
              (TextMap{{"AppName", "Demo"}, {"Greeting", "Hello, world!\n"}, {"Title", "Demo settings"}}));
    EXPECT_EQ(table.LanguageName(), "English");
    EXPECT_STREQ(table.Text("Title"), "Demo settings");
    // Table keys are case-sensitive, unlike the INI names they come from.
    EXPECT_STREQ(table.Text("title"), "! ERROR !");
}

TEST_F(TLLTTest, HeaderDecidesWhetherATextIsATable) {
    struct Case {
        const char* name;
        std::string text;
        // True if Load has to return 0 for the text, false if it has to return -1.
        bool loads;
    };
    // The header has to be the key "Header" inside "Informations", with exactly the expected value
    // once outer blanks are trimmed. Section and key names ignore case, the value does not. "1000"
    // guards against a mere prefix match on "100".
    const Case cases[] = {
        {"exact", "[Informations]\nHeader = LLT File Format 100\n[Data]\nK = v\n", true},
        {"trailing blank is trimmed", "[Informations]\nHeader = LLT File Format 100 \n[Data]\nK = v\n", true},
        {"names ignore case", "[ informations ]\nHEADER = LLT File Format 100\n[ DATA ]\nK = v\n", true},
        {"value case counts", "[Informations]\nHeader = llt file format 100\n[Data]\nK = v\n", false},
        {"other version", "[Informations]\nHeader = LLT File Format 1000\n[Data]\nK = v\n", false},
        {"no header key", "[Informations]\nLanguage = X\n[Data]\nK = v\n", false},
        {"header elsewhere", "[Data]\nHeader = LLT File Format 100\nK = v\n", false},
        {"header before any section", "Header = LLT File Format 100\n[Data]\nK = v\n", false},
        {"empty text", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLLT table;
        // The table is filled beforehand so that a rejected text has something it could damage.
        // "no header key" carries Language = X, which would show up below if descriptive strings
        // were taken over before the header check.
        ASSERT_EQ(table.Load(Write("t.llt", "[Informations]\nHeader = LLT File Format 100\n"
                                            "Language = Before\n[Data]\nOld = o\n")
                                 .c_str()),
                  0);
        // The accepted texts neither define Old nor name a language, so the two checks on the
        // earlier contents hold after success as well as after failure.
        EXPECT_EQ(load_text(&table, c.text), c.loads ? 0 : -1);
        EXPECT_EQ(table.TextMap().count("K"), c.loads ? 1u : 0u);
        // A failed load leaves the table exactly as it was.
        EXPECT_EQ(table.TextMap().at("Old"), "o");
        EXPECT_EQ(table.LanguageName(), "Before");
    }
}

TEST_F(TLLTTest, EscapesDecodeInTheirOrder) {
    // Each pair holds the text as written and as decoded. A "##" pair is stepped over while the
    // other escapes are sought: in "###s" the first two signs form a pair, "#s" becomes a blank,
    // and the pair then shrinks to "#", giving "# ". Unknown or incomplete escapes such as "#x"
    // and a lone final "#" stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"#s#s", "  "},
        {"##s", "#s"},
        {"###s", "# "},
        {"####s", "##s"},
        {"#####s", "## "},
        {"####", "##"},
        {"###", "##"},
        {"a#", "a#"},
        {"#x", "#x"},
        {"##n", "#n"},
        {"###n", "#\n"},
        {"a#tb#nc#sd", "a\tb\nc d"},
        // "##" is decoded last, so the "#n" it leaves behind is not decoded again.
        {"x##ny", "x#ny"},
        {"#n#n##", "\n\n#"},
        {"#N#S#T", "#N#S#T"},
    };
    // Every case gets a numbered key of its own, so one load covers them all and a failure can be
    // traced to its input. The values hold no at sign, which keeps reference resolution out of the
    // results.
    std::string data;
    for (size_t i = 0; i < std::size(cases); i++)
        data += "K" + std::to_string(i) + " = " + cases[i].first + "\n";
    TLLT table;
    ASSERT_EQ(load_text(&table, llt_text("", data)), 0);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(table.TextMap().at("K" + std::to_string(i)), cases[i].second);
    }

    // One escape at a time, as the loader's passes run it.
    std::string text = "##t#t";
    // The first "##" is a pair, so the "t" after it is plain text and only the last "#t" is
    // replaced. Running "##" first would have produced a new "#t" and lost that distinction.
    TLLT::Decode(&text, "#t", "<tab>");
    EXPECT_EQ(text, "##t<tab>");
    TLLT::Decode(&text, "##", "#");
    EXPECT_EQ(text, "#t<tab>");
}

TEST_F(TLLTTest, ResolvesTheFirstReferenceOfEachTextInKeyOrder) {
    struct Case {
        const char* name;
        std::string data;
        TextMap expected;
    };
    // Entries are visited in ascending key order and changes are visible to later entries. In the
    // three-entry cycle A takes B's original text and becomes "ab@C@", B takes C's original text
    // and becomes "bc@A@", and C then takes A's new text and becomes "cab@C@".
    const Case cases[] = {
        {"to a larger key", "A = x @B@\nB = y\n", {{"A", "x y"}, {"B", "y"}}},
        {"to a smaller key", "A = a\nB = @A@ b\n", {{"A", "a"}, {"B", "a b"}}},
        {"chain: a larger key's text before its own resolution",
         "A = @B@\nB = @C@\nC = c\n",
         {{"A", "@C@"}, {"B", "c"}, {"C", "c"}}},
        {"only the first pair", "A = @B@ and @B@\nB = b\n", {{"A", "b and @B@"}, {"B", "b"}}},
        {"first pair names no key", "A = @X@ and @B@\nB = b\n", {{"A", "@X@ and @B@"}, {"B", "b"}}},
        {"single at sign", "A = one @ only\n", {{"A", "one @ only"}}},
        {"empty key", "= blank\nA = <@@>\n", {{"", "blank"}, {"A", "<blank>"}}},
        {"decoded text is inserted", "A = [@B@]\nB = 1#n2\n", {{"A", "[1\n2]"}, {"B", "1\n2"}}},
        // Cycles end after the one pass: each text is replaced at most once.
        {"self reference", "A = x@A@y\n", {{"A", "xx@A@yy"}}},
        {"two-entry cycle", "A = @B@\nB = @A@\n", {{"A", "@A@"}, {"B", "@A@"}}},
        {"three-entry cycle",
         "A = a@B@\nB = b@C@\nC = c@A@\n",
         {{"A", "ab@C@"}, {"B", "bc@A@"}, {"C", "cab@C@"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLLT table;
        ASSERT_EQ(load_text(&table, llt_text("", c.data)), 0);
        EXPECT_EQ(table.TextMap(), c.expected);
    }
}

TEST_F(TLLTTest, ChainedReferencesStopGrowingAtTheBudget) {
    // Each key names the one before it, so without a bound the texts would add up to about
    // count^2/2 * chunk bytes (here some 80 MB).
    const size_t count = 400, chunk = 1000;
    // The first key has no reference and ends the chain. All the others lead back to it.
    std::string data = "k000 = " + std::string(chunk, 'x') + "\n";
    char key[8];
    for (size_t i = 1; i < count; i++) {
        // Zero padding makes the map's text order equal the numeric order. Each key then refers to
        // one that has already been resolved, so a single pass can flatten the chain; with "k10"
        // sorting before "k9" it could not.
        snprintf(key, sizeof key, "k%03zu", i);
        char previous[8];
        snprintf(previous, sizeof previous, "k%03zu", i - 1);
        data += std::string(key) + " = @" + previous + "@" + std::string(chunk, 'x') + "\n";
    }
    TLLT table;
    ASSERT_EQ(load_text(&table, llt_text("", data)), 0);
    size_t total = 0, resolved = 0;
    for (const auto& [k, text] : table.TextMap()) {
        total += text.size();
        // Only references contain an at sign here, so a text without one was resolved completely.
        if (text.find('@') == std::string::npos)
            resolved++;
    }
    // The size of the source is a generous bound for the unresolved texts, because it also counts
    // keys, separators and line ends. The growth limit is added on top of it.
    EXPECT_LE(total, data.size() + TLLT::kMaxReferenceGrowth);
    // Everything within the budget resolves as usual, the rest keeps its reference.
    EXPECT_EQ(table.TextMap().at("k010"), std::string(11 * chunk, 'x'));
    // Together these bounds show that the budget allows a good part of the chain and yet stops
    // before its end.
    EXPECT_GT(resolved, 100u);
    EXPECT_LT(resolved, count);
    EXPECT_EQ(table.TextMap().at("k399").substr(0, 6), "@k398@");
}

TEST_F(TLLTTest, LoadsAddToTheTable) {
    TLLT table;
    ASSERT_EQ(table.Load(Write("one.llt", llt_text("Language = One\nWriter = W1\n",
                                                   "Keep = kept\nBoth = first\nRef = @Later@\n"))
                             .c_str()),
              0);
    // A reference to an unknown key stays in the text, which is what lets a later load complete
    // it.
    EXPECT_EQ(table.TextMap().at("Ref"), "@Later@");
    ASSERT_EQ(
        table.Load(
            Write("two.llt", llt_text("SpecialThanks = T2\n", "Both = second\nLater = late\n")).c_str()),
        0);
    // The second pass also resolves what the first load left open.
    EXPECT_EQ(table.TextMap(),
              (TextMap{{"Both", "second"}, {"Keep", "kept"}, {"Later", "late"}, {"Ref", "late"}}));
    // The second file names neither a language nor a writer, and an absent entry leaves the
    // earlier value in place.
    EXPECT_EQ(table.LanguageName(), "One");
    EXPECT_EQ(table.Writer(), "W1");
    EXPECT_EQ(table.SpecialThanks(), "T2");
}

TEST_F(TLLTTest, DuplicateKeysTakeTheFirstValue) {
    TLLT table;
    // Names in the document ignore case and the first match supplies the value, so HELLO reads
    // "one" as well. The table itself tells the two spellings apart and keeps both as entries.
    ASSERT_EQ(load_text(&table, llt_text("", "Hello = one\nHELLO = two\nHello = three\n")), 0);
    EXPECT_EQ(table.TextMap(), (TextMap{{"HELLO", "one"}, {"Hello", "one"}}));
}

TEST_F(TLLTTest, DescriptiveStringsAreStoredAsWritten) {
    TLLT fresh;
    EXPECT_EQ(fresh.LanguageName(), "");
    EXPECT_EQ(fresh.Writer(), "");
    EXPECT_EQ(fresh.SpecialThanks(), "");

    TLLT bare;
    ASSERT_EQ(load_text(&bare, llt_text("", "K = v\n")), 0);
    EXPECT_EQ(bare.LanguageName(), "");
    EXPECT_EQ(bare.Writer(), "");
    EXPECT_EQ(bare.SpecialThanks(), "");

    TLLT full;
    // The entry names are matched without regard to case, but the values get neither decoding nor
    // resolution: "@K@" stays even though K exists in the same text.
    ASSERT_EQ(load_text(&full, llt_text("LANGUAGE = Deutsch#s(DE)\nwriter = A @K@\nSpecialThanks = all##\n",
                                        "K = v\n")),
              0);
    EXPECT_EQ(full.LanguageName(), "Deutsch#s(DE)");
    EXPECT_EQ(full.Writer(), "A @K@");
    EXPECT_EQ(full.SpecialThanks(), "all##");
}

TEST_F(TLLTTest, LoadFromAPathFailsWithoutATable) {
    const std::string directory = (folder / "sub.llt").string();
    std::filesystem::create_directory(directory);
    const std::string missing = (folder / "missing.llt").string();
    // This file can be read and parsed, and fails only for want of a header.
    const std::string notTable = Write("plain.llt", "[Data]\nK = v\n");
    for (const char* path :
         {missing.c_str(), directory.c_str(), notTable.c_str(), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path != nullptr ? path : "null");
        TLLT table;
        EXPECT_EQ(table.Load(path), -1);
        EXPECT_TRUE(table.TextMap().empty());
    }
    TLLT table;
    // The cast selects the overload, since a bare nullptr would fit several of them.
    EXPECT_EQ(table.Load(static_cast<TIniFile*>(nullptr)), -1);
    // Loading reads the file and writes nothing back.
    const std::string path = Write("en.llt", "  [Informations]\nHeader=LLT File Format 100\n[Data]\nK=v\n");
    ASSERT_EQ(table.Load(path.c_str()), 0);
    std::ifstream in(path);
    // The indented section name and the missing blanks around "=" are compared byte for byte, so
    // any reformatting would show.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "  [Informations]\nHeader=LLT File Format 100\n[Data]\nK=v\n");
}

TEST_F(TLLTTest, LoadFromACallersDocument) {
    // A document without "Data" gains an empty one, and stays clean.
    BMallocIO stream;
    const std::string text = "[Informations]\nHeader = LLT File Format 100\nLanguage = X\n";
    stream.Write(text.data(), text.size());
    TIniFile ini(&stream, TLLT::kLineLength);
    TLLT table;
    ASSERT_EQ(table.Load(&ini), 0);
    EXPECT_TRUE(table.TextMap().empty());
    EXPECT_EQ(table.LanguageName(), "X");
    EXPECT_TRUE(ini.SectionExists("Data"));
    EXPECT_FALSE(ini.Flush(false));

    // A document with a longer line length hands over values beyond 2047 bytes whole.
    const std::string longValue(5000, 'v');
    TLLT wide;
    // The line is a little over 5000 bytes and fits within 8192. The "#s" at its very end proves
    // that the tail arrived, as a shortened value would lack the final blank.
    ASSERT_EQ(load_text(&wide, llt_text("", "Long = " + longValue + "#s\n"), 8192), 0);
    EXPECT_EQ(wide.TextMap().at("Long"), longValue + " ");
}

TEST_F(TLLTTest, LoadFromResources) {
    const std::string path = Write("app.rsrc", "");
    {
        // The inner block closes the writer before the same file is opened for reading.
        BResources writer(path.c_str(), true);
        ASSERT_EQ(writer.InitCheck(), B_OK);
        ASSERT_EQ(writer.AddResource(B_STRING_TYPE, 3000, kExample.data(), kExample.size()), B_OK);
        // Stored as a C string, with its NUL.
        const std::string german = llt_text("Language = Deutsch\n", "Title = @AppName@-Einstellungen\n");
        ASSERT_EQ(writer.AddResource(B_STRING_TYPE, 3001, german.c_str(), german.size() + 1), B_OK);
        ASSERT_EQ(writer.AddResource(B_RAW_TYPE, 3002, kExample.data(), kExample.size()), B_OK);
        // The length 13 covers the text without its terminating NUL.
        ASSERT_EQ(writer.AddResource(B_STRING_TYPE, 3003, "[Data]\nK = v\n", 13), B_OK);
        ASSERT_EQ(writer.Sync(), B_OK);
    }
    BResources resources(path.c_str());
    ASSERT_EQ(resources.InitCheck(), B_OK);

    struct Case {
        // Has to be wider than 32 bits: 3000 + 2^32 is 4294970296, whose low 32 bits are 3000
        // again. Since 3000 is a loadable table, a truncated id would return 0 instead of -1.
        long id;
        int32 result;
    };
    // 3002 exists, but not as 'CSTR'; 3003 is no table; ids beyond 32 bits must not wrap to 3000.
    const Case failing[] = {{3002, -1}, {3003, -1}, {4000, -1}, {3000 + (1L << 32), -1}};
    for (const Case& c : failing) {
        SCOPED_TRACE(c.id);
        TLLT table;
        EXPECT_EQ(table.Load(&resources, c.id), c.result);
        EXPECT_TRUE(table.TextMap().empty());
    }

    TLLT table;
    ASSERT_EQ(table.Load(&resources, 3000), 0);
    EXPECT_EQ(table.TextMap().at("Greeting"), "Hello, world!\n");
    ASSERT_EQ(table.Load(&resources, 3001), 0);
    // Resource 3001 defines only Title, so its @AppName@ is filled from the entry that the
    // previous load left in the table.
    EXPECT_EQ(table.TextMap().at("Title"), "Demo-Einstellungen");
    EXPECT_EQ(table.LanguageName(), "Deutsch");
    // The resources object keeps its data: the same table loads again.
    EXPECT_EQ(table.Load(&resources, 3000), 0);
    EXPECT_EQ(table.TextMap().at("Title"), "Demo settings");

    // This test program carries no resources of its own.
    TLLT builtIn;
    EXPECT_EQ(builtIn.Load(nullptr, 3000), -1);
}

TEST_F(TLLTTest, TextFallsBackAndAlertsOnAMissingKey) {
    ScriptedAlertBackend alerts;
    // Routes alerts to the scripted backend while it exists. Being declared after the backend, it
    // is destroyed first.
    AlertBackendScope scope(&alerts);
    TLLT table;
    ASSERT_EQ(load_text(&table, llt_text("", "Empty =\nK = v\n")), 0);

    // A key with an empty text counts as present and does not give the fallback.
    EXPECT_STREQ(table.Text("Empty"), "");
    EXPECT_STREQ(table.Text("K"), "v");
    EXPECT_STREQ(table.Text("k"), "! ERROR !");
    EXPECT_STREQ(table.Text(nullptr), "! ERROR !");
    EXPECT_EQ(alerts.CountAlerts(), 0u);

    table.SET_SHOW_DB_INFO(true);
    EXPECT_STREQ(table.Text("K"), "v");
    EXPECT_EQ(alerts.CountAlerts(), 0u);
    EXPECT_STREQ(table.Text("Missing.Key"), "! ERROR !");
    // The lookup is repeated on purpose: each miss raises its own alert, so the count below is 2
    // and not 1.
    EXPECT_STREQ(table.Text("Missing.Key"), "! ERROR !");
    ASSERT_EQ(alerts.CountAlerts(), 2u);
    AlertRequest shown = alerts.LastAlert();
    EXPECT_EQ(shown.text, "TLLT::Text\n\nMissing.Key");
    EXPECT_EQ(shown.labels, std::vector<std::string>{"OK"});
    EXPECT_EQ(shown.type, B_STOP_ALERT);

    table.SET_SHOW_DB_INFO(false);
    EXPECT_STREQ(table.Text("Missing.Key"), "! ERROR !");
    EXPECT_EQ(alerts.CountAlerts(), 2u);
}

} // namespace
