#include <llt/TLLT.h>
#include <llt/lang_files.h>

#include <storage/Resources.h>
#include <support/TypeConstants.h>

#include <tests/support/bounded_call.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedTempFolder.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The built-in table lives in the resources of the running executable. To have one, the test runs a
// copy of this program that it gave a 'CSTR' resource 3000; the copy, seeing these variables, lists
// the languages of the folder into the output file before any test starts and exits.
const char* const kChildFolder = "LANG_FILES_TEST_FOLDER";
const char* const kChildOutput = "LANG_FILES_TEST_OUTPUT";

[[maybe_unused]] const bool childDone = [] {
    const char* folder = std::getenv(kChildFolder);
    const char* output = std::getenv(kChildOutput);
    if (folder == nullptr || output == nullptr)
        return false;
    std::map<std::string, std::string> langs{{"Kept", "/k.llt"}};
    vornak::get_lang_files(folder, &langs);
    std::ofstream out(output);
    for (const auto& [name, path] : langs)
        out << name << '\t' << path << '\n';
    out.close();
    _exit(out ? 0 : 1);
}();

using LangMap = std::map<std::string, std::string>;

std::string table(const std::string& language) {
    return "[Informations]\nHeader = LLT File Format 100\n" +
           (language.empty() ? std::string() : "Language = " + language + "\n") + "[Data]\nK = v\n";
}

class LangFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        base = tmp.path();
        // A parent folder named with "llt" as well: only the end of each path counts.
        folder = base / "llt_tables";
        std::filesystem::create_directory(folder);
    }
    std::string Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    LangMap Scan(LangMap langs = {}) {
        vornak::get_lang_files(folder.c_str(), &langs);
        return langs;
    }

    ScopedTempFolder tmp;
    std::filesystem::path base;
    std::filesystem::path folder;
};

TEST_F(LangFilesTest, ListsTheTablesOfAFolder) {
    const std::string english = Write(folder / "english.llt", table("English"));
    const std::string german = Write(folder / "germanllt", table("Deutsch"));
    Write(folder / "french.txt", table("Francais"));
    Write(folder / "french.LLT", table("Francais"));
    Write(folder / "broken.llt", "[Informations]\nHeader = LLT File Format 99\n[Data]\nK = v\n");
    Write(folder / "binary.llt", std::string("\0\xff[\n=\n", 6));
    std::filesystem::create_directory(folder / "nested.llt");
    Write(folder / "nested.llt" / "inner.llt", table("Nested"));

    EXPECT_EQ(Scan(), (LangMap{{"Deutsch", german}, {"English", english}}));
}

TEST_F(LangFilesTest, KeepsWhatTheMapHeldAndReplacesByName) {
    const std::string english = Write(folder / "en.llt", table("English"));
    LangMap langs = Scan({{"Klingon", "/elsewhere/kl.llt"}, {"English", "/old/en.llt"}});
    EXPECT_EQ(langs, (LangMap{{"English", english}, {"Klingon", "/elsewhere/kl.llt"}}));

    // Of files declaring the same name, the one the folder lists later wins; the listing is not
    // sorted, so ask the folder itself which that is.
    std::vector<std::string> dupes;
    for (const char* name : {"m.llt", "z.llt", "b.llt", "q.llt"})
        dupes.push_back(Write(folder / name, table("Dupe")));
    std::string last;
    DIR* listing = opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* record = readdir(listing)) {
        const std::string path = (folder / record->d_name).string();
        if (std::find(dupes.begin(), dupes.end(), path) != dupes.end())
            last = path;
    }
    closedir(listing);
    EXPECT_EQ(Scan().at("Dupe"), last);
}

TEST_F(LangFilesTest, ReportsEachFilesOwnLanguageName) {
    // Each file is read into a table of its own: a file without "Language" is listed under the
    // empty name, never under the name of a file read before it.
    const std::string named = Write(folder / "a.llt", table("Named"));
    const std::string unnamed = Write(folder / "b.llt", table(""));
    EXPECT_EQ(Scan(), (LangMap{{"", unnamed}, {"Named", named}}));
}

TEST_F(LangFilesTest, FollowsLinksAndSkipsThoseThatLeadNowhere) {
    const std::filesystem::path outside = base / "outside";
    std::filesystem::create_directory(outside);
    const std::string linked = Write(outside / "linked.llt", table("Linked"));
    std::filesystem::create_symlink(linked, folder / "link.llt");
    // A link is judged by the path of its target, not by its own name.
    const std::string aliased = Write(outside / "aliased.llt", table("Aliased"));
    std::filesystem::create_symlink(aliased, folder / "alias.txt");
    std::filesystem::create_symlink(Write(outside / "plain.txt", table("Plain")), folder / "plain.llt");
    // Links that cannot be followed must not end the scan of the rest of the folder.
    std::filesystem::create_symlink(base / "missing" / "x.llt", folder / "dangling.llt");
    std::filesystem::create_symlink(folder / "loop.llt", folder / "loop.llt");
    LangMap expected{{"Aliased", aliased}, {"Linked", linked}};
    for (int i = 0; i < 6; i++) {
        const std::string name = "L" + std::to_string(i);
        expected[name] = Write(folder / (name + ".llt"), table(name));
    }
    EXPECT_EQ(Scan(), expected);
}

TEST_F(LangFilesTest, AFifoNamedLikeATableIsSkippedWithoutBlocking) {
    const std::string english = Write(folder / "english.llt", table("English"));
    const std::string fifo = (folder / "x.llt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder / "link.llt");
    LangMap langs;
    int32 loaded = 0;
    EXPECT_TRUE(returns_without_blocking(fifo, [&] {
        langs = Scan();
        loaded = TLLT().Load(fifo.c_str());
    }));
    EXPECT_EQ(langs, (LangMap{{"English", english}}));
    EXPECT_EQ(loaded, -1);
}

TEST_F(LangFilesTest, BuiltInTableComesLastAndWinsItsName) {
    const std::string program = (base / "app").string();
    std::filesystem::copy_file("/proc/self/exe", program);
    {
        BResources resources(program.c_str());
        ASSERT_EQ(resources.InitCheck(), B_OK);
        const std::string builtIn = table("Builtin");
        ASSERT_EQ(resources.AddResource(B_STRING_TYPE, 3000, builtIn.c_str(), builtIn.size() + 1), B_OK);
        ASSERT_EQ(resources.Sync(), B_OK);
    }

    auto run = [&](const std::filesystem::path& scanned) {
        const std::string output = (base / "langs.txt").string();
        const std::string folderVar = std::string(kChildFolder) + "=" + scanned.string();
        const std::string outputVar = std::string(kChildOutput) + "=" + output;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; e++)
            env.push_back(*e);
        env.push_back(const_cast<char*>(folderVar.c_str()));
        env.push_back(const_cast<char*>(outputVar.c_str()));
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        LangMap langs;
        std::ifstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            langs[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return langs;
    };

    // An empty folder: the built-in table alone, under the empty path.
    EXPECT_EQ(run(folder), (LangMap{{"Builtin", ""}, {"Kept", "/k.llt"}}));

    // A file of the same name loses it to the built-in table; other files keep theirs.
    Write(folder / "same.llt", table("Builtin"));
    const std::string other = Write(folder / "other.llt", table("Other"));
    EXPECT_EQ(run(folder), (LangMap{{"Builtin", ""}, {"Kept", "/k.llt"}, {"Other", other}}));
}

TEST_F(LangFilesTest, MissingFolderAddsNothing) {
    LangMap langs{{"Kept", "/k.llt"}};
    vornak::get_lang_files((base / "absent").c_str(), &langs);
    vornak::get_lang_files(nullptr, &langs);
    vornak::get_lang_files(folder.c_str(), nullptr);
    EXPECT_EQ(langs, (LangMap{{"Kept", "/k.llt"}}));
}

} // namespace
