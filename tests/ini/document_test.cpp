// Sections, keys and comments: letter-case-free lookups, duplicates, deletion, the global section,
// texts longer than the line length, and a document without a current section.

#include <tests/ini/ini_test_support.h>

#include <support/List.h>

using ini_test::dump;

namespace {

std::vector<std::string> names(void (TIniFile::*enumerate)(BList*), TIniFile& ini) {
    BList list;
    (ini.*enumerate)(&list);
    std::vector<std::string> out;
    for (int32 i = 0; i < list.CountItems(); i++)
        out.push_back(static_cast<const char*>(list.ItemAt(i)));
    return out;
}

struct Loaded {
    explicit Loaded(const std::string& text, int L = 64) : io(text.data(), text.size()), ini(&io, L) {}
    std::string Value(const char* key) {
        char buffer[256] = "<none>";
        ini.ReadValue(key, buffer);
        return buffer;
    }
    BMemoryIO io;
    TIniFile ini;
};

TEST(Document, DuplicatesFindTheFirst) {
    std::string text = "[A]\nk=1\nK=2\n[a]\nk=3\n";
    Loaded d(text);
    using V = std::vector<std::string>;
    EXPECT_EQ(names(&TIniFile::EnumSections, d.ini), (V{"_TIniF_GlobalSec", "A", "a"}));
    EXPECT_TRUE(d.ini.ChangeSection("a"));
    EXPECT_EQ(d.ini.CurrentSection(), d.ini.SectionAt(1));
    EXPECT_EQ(names(&TIniFile::EnumKeys, d.ini), (V{"k", "K"}));
    EXPECT_EQ(d.Value("K"), "1");

    // Deleting the first of two hands the name to the second.
    EXPECT_TRUE(d.ini.DeleteKey("k"));
    EXPECT_EQ(d.Value("k"), "2");
    EXPECT_TRUE(d.ini.DeleteKey("k"));
    EXPECT_FALSE(d.ini.KeyExists("k"));
    EXPECT_FALSE(d.ini.DeleteKey("k"));

    EXPECT_TRUE(d.ini.DeleteSection("A"));
    EXPECT_TRUE(d.ini.SectionExists("A"));
    EXPECT_EQ(d.ini.FindSection("A"), d.ini.SectionAt(1));
    EXPECT_STREQ(d.ini.FindSection("A")->Name(), "a");
}

TEST(Document, ManyKeysStayFindable) {
    // Enough pairs to make the index grow and to delete from the middle of probe chains.
    Loaded d("");
    d.ini.ChangeSection("S");
    for (int i = 0; i < 2000; i++)
        d.ini.WriteValue(("Key" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    for (int i = 0; i < 2000; i += 3)
        EXPECT_TRUE(d.ini.DeleteKey(("KEY" + std::to_string(i)).c_str()));
    for (int i = 0; i < 2000; i++) {
        std::string key = "key" + std::to_string(i);
        EXPECT_EQ(d.ini.KeyExists(key.c_str()), i % 3 != 0) << key;
        if (i % 3 != 0) {
            EXPECT_EQ(d.Value(key.c_str()), std::to_string(i));
        }
    }
    EXPECT_EQ(d.ini.CurrentSection()->CountPairs(), 2000 - 667);
}

TEST(Document, ChangeSectionAppendsAMissingOne) {
    Loaded d("[A]\n");
    EXPECT_TRUE(d.ini.ChangeSection("B"));
    EXPECT_EQ(d.ini.CountSections(), 3);
    EXPECT_EQ(d.ini.CurrentSection(), d.ini.SectionAt(2));
    EXPECT_FALSE(d.ini.KeyExists("x"));
}

struct DeleteGlobalCase {
    const char* label;
    const char* current; // the section made current before the deletion
    const char* deleted;
    const char* expectedCurrent;
    std::string expected;
};

TEST(Document, DeletingSections) {
    const DeleteGlobalCase cases[] = {
        {"GlobalWhileCurrent", "_TIniF_GlobalSec", "_TIniF_GlobalSec", "_TIniF_GlobalSec",
         "S _TIniF_GlobalSec\nS A\nP b|2\n"},
        {"GlobalWhileOtherCurrent", "A", "_TIniF_GlobalSec", "A", "S _TIniF_GlobalSec\nS A\nP b|2\n"},
        {"GlobalInOtherCase", "_TIniF_GlobalSec", "_tinif_globalsec", "A", "S A\nP b|2\n"},
        {"CurrentSection", "A", "a", "_TIniF_GlobalSec", "S _TIniF_GlobalSec\nP a|1\n"},
    };
    for (const DeleteGlobalCase& c : cases) {
        Loaded d("a=1\n[A]\nb=2\n");
        d.ini.ChangeSection(c.current);
        EXPECT_TRUE(d.ini.DeleteSection(c.deleted)) << c.label;
        EXPECT_EQ(dump(d.ini), c.expected) << c.label;
        ASSERT_NE(d.ini.CurrentSection(), nullptr) << c.label;
        EXPECT_STREQ(d.ini.CurrentSection()->Name(), c.expectedCurrent) << c.label;
    }
    Loaded d("[A]\n");
    EXPECT_FALSE(d.ini.DeleteSection("missing"));
}

// The current section survives the deletion of an earlier namesake only when its name differs from the
// argument byte for byte; otherwise the first section becomes current.
TEST(Document, DeletingANamesakeOfTheCurrentSection) {
    const struct {
        const char* deleted;
        bool currentKept;
    } cases[] = {{"A", false}, {"a", true}};
    for (const auto& c : cases) {
        Loaded d("[A]\nk=1\n");
        d.ini.ChangeSection("A");
        TIniFileSection* current = d.ini.CurrentSection();
        d.ini.CreateSection("A", 1); // stands before the current one, so the deletion takes it
        EXPECT_TRUE(d.ini.DeleteSection(c.deleted)) << c.deleted;
        EXPECT_EQ(d.ini.SectionAt(1), current) << c.deleted;
        EXPECT_EQ(d.ini.CurrentSection(), c.currentKept ? current : d.ini.SectionAt(0)) << c.deleted;
    }
}

// After the last section is gone there is no current section; key and comment operations do nothing.
TEST(Document, NoCurrentSection) {
    Loaded d("a=1\n");
    EXPECT_TRUE(d.ini.DeleteSection("_tinif_globalsec"));
    EXPECT_EQ(d.ini.CountSections(), 0);
    EXPECT_EQ(d.ini.CurrentSection(), nullptr);
    d.ini.WriteValue("k", "v");
    d.ini.WriteValue("k", 1L);
    d.ini.WriteComment("c");
    char buffer[65];
    long n = 3;
    EXPECT_FALSE(d.ini.KeyExists("k"));
    EXPECT_FALSE(d.ini.ReadValue("k", buffer));
    EXPECT_FALSE(d.ini.ReadValue("k", &n));
    EXPECT_FALSE(d.ini.ReadComment(buffer));
    EXPECT_FALSE(d.ini.DeleteKey("k"));
    BList keys;
    d.ini.EnumKeys(&keys);
    EXPECT_EQ(keys.CountItems(), 0);
    EXPECT_EQ(d.ini.CountSections(), 0);
}

TEST(Document, ReadCommentWalksTheComments) {
    BMallocIO io;
    ini_test::fill(io, ";x\n;y\n");
    TIniFile ini(&io, 64);
    char buffer[65];
    ASSERT_TRUE(ini.ReadComment(buffer));
    EXPECT_STREQ(buffer, "x");
    ASSERT_TRUE(ini.ReadComment(buffer));
    EXPECT_STREQ(buffer, "y");
    EXPECT_FALSE(ini.ReadComment(buffer));

    // A comment added later is read next; a flush leaves the cursor after the last comment.
    ini.WriteComment("z");
    ASSERT_TRUE(ini.ReadComment(buffer));
    EXPECT_STREQ(buffer, "z");
    ini.WriteComment("w");
    EXPECT_TRUE(ini.Flush(false));
    EXPECT_FALSE(ini.ReadComment(buffer));
    ini.WriteComment("v");
    ASSERT_TRUE(ini.ReadComment(buffer));
    EXPECT_STREQ(buffer, "v");
}

// A section inserted before the global one is written first; the global pairs then follow it
// without a head, and a new load attaches them to that section.
TEST(Document, SectionInsertedBeforeTheGlobalOne) {
    BMallocIO io;
    ini_test::fill(io, "v=1\n");
    {
        TIniFile ini(&io, 64);
        TIniFileSection* front = ini.CreateSection("Front", 0);
        EXPECT_EQ(ini.SectionAt(0), front);
        EXPECT_TRUE(ini.Flush(true));
    }
    EXPECT_EQ(ini_test::contents(io), "[ Front ]\n\nv = 1\n\n");
    TIniFile again(&io, 64);
    EXPECT_EQ(dump(again), "S _TIniF_GlobalSec\nS Front\nP v|1\n");
}

TEST(Document, CreateSectionAtAnIndex) {
    Loaded d("[A]\n[B]\n");
    TIniFileSection* early = d.ini.CreateSection("b", 1);
    EXPECT_EQ(d.ini.FindSection("B"), early) << "the earlier of two sections wins the name";
    TIniFileSection* late = d.ini.CreateSection("a", 4);
    EXPECT_NE(d.ini.FindSection("A"), late);
    TIniFileSection* outside = d.ini.CreateSection("far", 99);
    EXPECT_EQ(d.ini.SectionAt(d.ini.CountSections() - 1), outside) << "an index outside the list appends";
    d.ini.CreateSection("neg", -5);
    EXPECT_STREQ(d.ini.SectionAt(d.ini.CountSections() - 1)->Name(), "neg");
}

// Texts longer than L are cut at L bytes, when stored and when looked up, so what is read back always
// fits a buffer of L+1 bytes.
TEST(Document, TextsLongerThanTheLineLength) {
    BMallocIO io;
    TIniFile ini(&io, 8);
    ini.ChangeSection("SectionName");
    EXPECT_STREQ(ini.CurrentSection()->Name(), "SectionN");
    EXPECT_EQ(ini.FindSection("sectionnXYZ"), ini.CurrentSection());
    ini.WriteValue("LongKeyName", "0123456789abc");
    ini.WriteComment("comment one\nshort\n0123456789");
    char buffer[9 + 8]; // L+1 bytes plus a guard
    std::memset(buffer, '#', sizeof(buffer));
    ASSERT_TRUE(ini.ReadValue("LongKeyN", buffer));
    EXPECT_STREQ(buffer, "01234567");
    EXPECT_EQ(buffer[9], '#');
    EXPECT_TRUE(ini.KeyExists("longkeynameXYZ"));
    for (const char* expected : {"comment ", "short", "01234567"}) {
        ASSERT_TRUE(ini.ReadComment(buffer));
        EXPECT_STREQ(buffer, expected);
    }
    ini.WriteValue("n", 1234567890123LL); // 13 digits: the text is cut too
    ASSERT_TRUE(ini.ReadValue("n", buffer));
    EXPECT_STREQ(buffer, "12345678");

    // The global section keeps its name whatever L is, so it is still written without a head.
    TIniFile tiny(&io, 4);
    EXPECT_STREQ(tiny.SectionAt(0)->Name(), "_TIniF_GlobalSec");
    EXPECT_EQ(tiny.FindSection("_TIniF_GlobalSec"), tiny.SectionAt(0));
}

} // namespace
