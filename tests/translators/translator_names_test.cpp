// Entry names of archives as people's tools write them: the translator decides each archive's charset
// from all its unmarked names and lists them readably.

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/best_archive_translator.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <storage/File.h>
#include <support/DataIO.h>
#include <translation/TranslatorRoster.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The names as their authors meant them, in UTF-8, and the charset their tools stored them in.
const std::vector<std::string> kJapanese = {"さくら.wav", "音楽 01.wav", "夜明けのうた.flac",
                                            "東京タワー.ogg"};
const std::vector<std::string> kWestern = {"café.wav", "Bär.wav", "Séance.flac", "Ærø.ogg", "señor.wav"};
const std::vector<std::string> kWesternDos = {"café.wav", "Müller - Über.wav", "señor.flac", "Ångström.ogg"};

class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

std::string shell_quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The bytes of a UTF-8 text in charset, through Python, which every test machine has.
std::string encoded(const std::string& text, const char* charset) {
    std::string command =
        "python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(sys.argv[2]))' " +
        shell_quoted(text) + " " + charset;
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.append(buffer, got);
    pclose(pipe);
    return result;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (unsigned char c : bytes) {
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

// The records of a streamed listing, in the order written.
class StreamedListing : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void* buffer, size_t size) override {
        if (size > 0)
            records.emplace_back(static_cast<const char*>(buffer), size);
        return ssize_t(size);
    }
    std::vector<std::string> records;
};

bool is_ascii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// The names the best translator for the archive lists, as the add-on chooses it, and its verdict on
// their charset into *charset when given. Listed streamed as well, the archive must give the same
// names and verdict, the verdict before the first name that needed it.
std::vector<std::string> list_names(BTranslatorRoster& roster, const fs::path& path, std::string* charset) {
    std::vector<std::string> names;
    BFile source(path.c_str(), B_READ_ONLY);
    translator_id best = best_archive_translator(roster, &source);
    if (best == 0)
        return names;
    BMessage ioExtension;
    RefusingIO nowhere;
    EXPECT_EQ(B_OK, roster.Translate(best, &source, &ioExtension, &nowhere, kArchiveListType));
    const char* name = nullptr;
    for (int32 i = 0; ioExtension.FindString(kArchiveEntryField, i, &name) == B_OK; i++)
        names.emplace_back(name);
    const std::string verdict = ioExtension.FindString(kArchiveNamesField, &name) == B_OK ? name : "";
    if (charset != nullptr)
        *charset = verdict;

    BMessage streamRequest;
    streamRequest.AddBool(kArchiveStreamField, true);
    StreamedListing streamed;
    EXPECT_EQ(B_OK, source.Seek(0, SEEK_SET));
    EXPECT_EQ(B_OK, roster.Translate(best, &source, &streamRequest, &streamed, kArchiveListType));
    EXPECT_FALSE(streamRequest.HasString(kArchiveEntryField));
    std::vector<std::string> streamedNames;
    std::string streamedVerdict;
    for (const std::string& record : streamed.records) {
        if (record[0] == kListedNamesRecord) {
            EXPECT_TRUE(streamedVerdict.empty());
            streamedVerdict = record.substr(1);
        } else {
            EXPECT_EQ(kListedEntryRecord, record[0]);
            streamedNames.push_back(record.substr(1));
            if (!verdict.empty() && !is_ascii(streamedNames.back())) {
                EXPECT_FALSE(streamedVerdict.empty()) << streamedNames.back();
            }
        }
    }
    EXPECT_EQ(names, streamedNames);
    EXPECT_EQ(verdict, streamedVerdict);
    return names;
}

struct NameCase {
    const char* label;
    // How the archive is made: "raw-zip" writes the name bytes with no flag (as DOS and Windows
    // tools do; "raw-zip-flagged" sets the UTF-8 flag), "infozip" and "gnutar" run those tools over files
    // whose on-disk names are the bytes.
    const char* maker;
    const char* charset;
    std::vector<std::string> names;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

// The bool: the zip translator is installed beside the libarchive one.
class TranslatorNamesTest : public ::testing::TestWithParam<std::tuple<NameCase, bool>> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        unsetenv(kNameCharsetVariable);
        ASSERT_EQ(B_OK, roster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
    }
    void AddZipTranslator() { ASSERT_EQ(B_OK, roster.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE)); }
    void TearDown() override { unsetenv(kNameCharsetVariable); }

    std::vector<std::string> List(const fs::path& path) { return list_names(roster, path, nullptr); }

    fs::path Make(const NameCase& c) {
        fs::path archive = fs::path(folder.path()) / "names.arc";
        fs::path files = fs::path(folder.path()) / "files";
        std::string maker = c.maker;
        if (maker.starts_with("raw-zip")) {
            std::string command =
                std::string("python3 ") + RAW_NAME_ZIP + " " + shell_quoted(archive.string());
            if (maker == "raw-zip-flagged")
                command += " --utf8-flag";
            for (const std::string& name : c.names)
                command += " " + hex(encoded(name, c.charset)) + "=data";
            EXPECT_EQ(0, std::system(command.c_str()));
            return archive;
        }
        fs::create_directories(files);
        std::string list;
        for (const std::string& name : c.names) {
            std::string stored = encoded(name, c.charset);
            std::ofstream(files / stored) << "data";
            list += " " + shell_quoted(stored);
        }
        std::string tool = maker == "infozip" ? "zip -q" : "tar cf";
        std::string command = "cd " + shell_quoted(files.string()) + " && " + tool + " " +
                              shell_quoted(archive.string()) + list;
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return archive;
    }

    ScopedTempFolder folder;
    BTranslatorRoster roster;
};

TEST_P(TranslatorNamesTest, ListsEachArchiveReadably) {
    const auto& [c, withZip] = GetParam();
    if (withZip)
        AddZipTranslator();
    fs::path archive = Make(c);
    EXPECT_EQ(c.names, List(archive));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, TranslatorNamesTest,
    ::testing::Combine(
        ::testing::Values(NameCase{"zip_shift_jis", "raw-zip", "cp932", kJapanese},
                          NameCase{"zip_shift_jis_one_short_name", "raw-zip", "cp932", {"曲.wav"}},
                          NameCase{"zip_cp437", "raw-zip", "cp437", kWesternDos},
                          NameCase{"zip_cp437_one_short_name", "raw-zip", "cp437", {"é.wav"}},
                          NameCase{
                              "zip_unmarked_utf8", "raw-zip", "utf-8", {"déjà.wav", "日本.wav", "ünï.ogg"}},
                          NameCase{"zip_latin1", "raw-zip", "latin-1", kWestern},
                          NameCase{"infozip_shift_jis_on_disk", "infozip", "cp932", kJapanese},
                          NameCase{"tar_shift_jis", "gnutar", "cp932", kJapanese},
                          NameCase{"tar_latin1", "gnutar", "latin-1", kWestern},
                          NameCase{"tar_latin1_one_short_name", "gnutar", "latin-1", {"Bär.wav"}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<NameCase, bool>>& info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) ? "_with_zip_translator" : "_libarchive_alone");
    });

// The user's word wins over the decision for unmarked names.
TEST_F(TranslatorNamesTest, TheEnvironmentForcesTheCharset) {
    AddZipTranslator();
    for (const char* maker : {"gnutar", "raw-zip"}) {
        NameCase latin{"forced", maker, "latin-1", {"Bär.wav"}};
        fs::path archive = Make(latin);
        setenv(kNameCharsetVariable, "CP932", 1);
        EXPECT_EQ(std::vector<std::string>{"B舐.wav"}, List(archive)) << maker;
        unsetenv(kNameCharsetVariable);
        fs::remove_all(fs::path(folder.path()) / "files");
        fs::remove(archive);
    }
    // Names the zip marks as UTF-8 are not the user's to reinterpret.
    NameCase marked{"marked", "raw-zip-flagged", "utf-8", {"Bär.wav"}};
    fs::path archive = Make(marked);
    setenv(kNameCharsetVariable, "CP932", 1);
    EXPECT_EQ(std::vector<std::string>{"Bär.wav"}, List(archive));
}

// The fixtures of name_albums.py: per language an album and a single short name, as that language's
// users' tools write them.
std::vector<std::string> album_labels() {
    std::vector<std::string> labels;
    FILE* pipe = popen(("python3 " + shell_quoted(NAME_ALBUMS) + " labels").c_str(), "r");
    if (pipe == nullptr)
        return labels;
    char line[256];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::string label(line);
        while (!label.empty() && (label.back() == '\n' || label.back() == '\r'))
            label.pop_back();
        if (!label.empty())
            labels.push_back(label);
    }
    pclose(pipe);
    return labels;
}

// The bool: the zip translator is installed beside the libarchive one.
class AlbumNamesTest : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        unsetenv(kNameCharsetVariable);
        // The locale only breaks ties; the fixtures are judged without its help.
        setenv("LC_ALL", "C.UTF-8", 1);
        ASSERT_EQ(B_OK, roster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
        if (std::get<1>(GetParam())) {
            ASSERT_EQ(B_OK, roster.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE));
        }
    }
    void TearDown() override {
        unsetenv(kNameCharsetVariable);
        unsetenv("LC_ALL");
    }

    ScopedTempFolder folder;
    BTranslatorRoster roster;
};

TEST_P(AlbumNamesTest, ReadsRightOrSaysItIsUnsure) {
    // The script prints the archive's path, the charset it was written in, then its names.
    std::string command = "python3 " + shell_quoted(NAME_ALBUMS) + " make " + shell_quoted(folder.path()) +
                          " " + shell_quoted(std::get<0>(GetParam()));
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::vector<std::string> lines;
    char line[1024];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        lines.emplace_back(line);
        lines.back().pop_back();
    }
    ASSERT_EQ(0, pclose(pipe));
    ASSERT_GE(lines.size(), 3u);
    const fs::path archive = lines[0];
    const std::string written = lines[1];
    const std::vector<std::string> names(lines.begin() + 2, lines.end());

    std::string verdict;
    std::vector<std::string> listed = list_names(roster, archive, &verdict);
    const bool album = names.size() > 1;
    if (album || verdict.find("unsure") == std::string::npos) {
        // An album has letters enough to decide; a verdict that claims to be sure must be right.
        EXPECT_EQ(names, listed) << verdict;
        EXPECT_EQ(std::string::npos, verdict.find("unsure")) << verdict;
        return;
    }
    // Unsure, and said so: the user's word then reads it right.
    setenv(kNameCharsetVariable, written.c_str(), 1);
    EXPECT_EQ(names, list_names(roster, archive, &verdict)) << written;
    EXPECT_NE(std::string::npos, verdict.find(written)) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Languages, AlbumNamesTest,
                         ::testing::Combine(::testing::ValuesIn(album_labels()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, bool>>& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_with_zip_translator" : "_libarchive_alone");
                         });

} // namespace
