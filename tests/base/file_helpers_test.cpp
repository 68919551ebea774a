/*
 * Resolves entry names, copies files and converts refs on a real file system, checking both what
 * each call returns and what it leaves on disk. Most of the work happens in temporary folders,
 * while the application folder case writes beside the test executable and cleans up after itself.
 * Some cases change state of the whole process, namely XDG_CONFIG_HOME and the working directory.
 * Several cases deliberately reuse one BEntry, because what a call does to an entry that is
 * already set is part of what is checked.
 */
#include <base/file_helpers.h>

#include <app/Message.h>
#include <storage/Entry.h>
#include <storage/Node.h>
#include <storage/Path.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>
#include <tests/support/entry_path.h>
#include <tests/support/executable_folder.h>
#include <tests/support/file_contents.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(GetEntryTest, EmptyNameFailsAndAbsoluteNameIsUsedUnchangedWithEveryBase) {
    ScopedTempFolder tmp;
    // TBaseDir(5) matches none of the three named bases. Running it through the same checks shows
    // that the empty and the absolute name are dealt with whatever the base is.
    for (TBaseDir base : {BASE_DIR_SPECIFIED, BASE_DIR_APP, BASE_DIR_SETTINGS, TBaseDir(5)}) {
        // A fresh entry for each base, so B_NO_INIT below proves that the empty name left it
        // unset.
        BEntry entry;
        EXPECT_FALSE(vornak::get_entry("", &entry, base, tmp.path().c_str()));
        EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
        std::string absolute = tmp / "not-yet.txt";
        // The sub-folder is relative on purpose: with BASE_DIR_APP a relative folder is normally
        // created beside the executable, and the check after the loop shows that an absolute name
        // prevents this.
        EXPECT_TRUE(vornak::get_entry(absolute.c_str(), &entry, base, "never-created"));
        EXPECT_EQ(entry_path(entry), absolute);
        EXPECT_FALSE(entry.Exists());
    }
    EXPECT_FALSE(fs::exists(executable_folder() + "/never-created"));
}

TEST(GetEntryTest, SpecifiedFolderIsNormalizedAndRequired) {
    ScopedTempFolder tmp;
    fs::create_directory(tmp / "a");
    BEntry entry;
    // Normalizing turns "//" into "/", lets "a/./.." cancel out and drops the last slash, which
    // leaves tmp/a.
    std::string messy = tmp.path() + "//a/./../a/";
    EXPECT_TRUE(vornak::get_entry("x.ini", &entry, BASE_DIR_SPECIFIED, messy.c_str()));
    EXPECT_EQ(entry_path(entry), tmp / "a/x.ini");

    BEntry untouched;
    EXPECT_FALSE(vornak::get_entry("x.ini", &untouched, BASE_DIR_SPECIFIED, nullptr));
    // Never creates folders: a missing base folder cannot hold the entry.
    EXPECT_FALSE(vornak::get_entry("x.ini", &untouched, BASE_DIR_SPECIFIED, (tmp / "missing").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(GetEntryTest, AppFolderIsTheExecutablesFolder) {
    BEntry entry;
    EXPECT_TRUE(vornak::get_entry("help.html", &entry, BASE_DIR_APP, nullptr));
    EXPECT_EQ(entry_path(entry), executable_folder() + "/help.html");

    // The executable's folder is shared by all runs of this program, so the process id keeps two
    // runs at the same time from removing each other's folder.
    std::string sub = "get_entry_app_" + std::to_string(getpid());
    // Two levels, neither of which exists yet, so the call has to create the parent as well.
    std::string folder = sub + "/docs";
    EXPECT_TRUE(vornak::get_entry("help.html", &entry, BASE_DIR_APP, folder.c_str()));
    EXPECT_EQ(entry_path(entry), executable_folder() + "/" + folder + "/help.html");
    EXPECT_TRUE(fs::is_directory(executable_folder() + "/" + folder));
    EXPECT_FALSE(entry.Exists());
    // Removes the upper level and "docs" with it; no ScopedTempFolder covers this place.
    fs::remove_all(executable_folder() + "/" + sub);
}

TEST(GetEntryTest, SettingsFolderIsVornakInsideTheUserSettingsAndIsCreated) {
    ScopedTempFolder tmp;
    ScopedEnv config("XDG_CONFIG_HOME", tmp / "config");
    BEntry entry;
    // The test makes neither "config" nor anything below it, so a true result with the folder in
    // place means the call created the whole chain.
    EXPECT_TRUE(vornak::get_entry("app.ini", &entry, BASE_DIR_SETTINGS, "MyApp/lang"));
    EXPECT_EQ(entry_path(entry), tmp / "config/VORNAK/MyApp/lang/app.ini");
    EXPECT_TRUE(fs::is_directory(tmp / "config/VORNAK/MyApp/lang"));
    EXPECT_FALSE(entry.Exists());

    // A null folder stands for the VORNAK folder itself.
    EXPECT_TRUE(vornak::get_entry("top.ini", &entry, BASE_DIR_SETTINGS, nullptr));
    EXPECT_EQ(entry_path(entry), tmp / "config/VORNAK/top.ini");

    // A sub-folder that cannot be appended still answers true, but the entry no longer names the
    // file it named before.
    EXPECT_TRUE(vornak::get_entry("app.ini", &entry, BASE_DIR_SETTINGS, "/absolute"));
    EXPECT_NE(entry.InitCheck(), B_OK);
    EXPECT_EQ(entry_path(entry), "<none>");
}

TEST(GetEntryTest, UnknownBaseLeavesTheEntryAlone) {
    ScopedTempFolder tmp;
    // Starts from an entry that is already set, so "left alone" can be told from "reset". The call
    // still answers true, which means a true result alone does not prove that the entry was
    // changed.
    BEntry entry((tmp / "before").c_str());
    EXPECT_TRUE(vornak::get_entry("x", &entry, TBaseDir(5), tmp.path().c_str()));
    EXPECT_EQ(entry_path(entry), tmp / "before");
}

// Names that would change what a shell command does or would be read as options by cp.
TEST(CopyFileTest, HostileNamesCopyExactlyThatFileToExactlyThatTarget) {
    // None of the names holds a slash, so each can serve as a single file name in both src and
    // dst. If quoting broke, a name would split, expand or be taken as an option, and the file
    // would be missing or have company.
    const char* names[] = {
        "with space",    "quote'single", "quote\"double", "dollar$HOME", "back`echo x`quote",
        "-leading-dash", "line\nfeed",   "semi;rm -rf x", "star*?[a]",   "--",
    };
    ScopedTempFolder tmp;
    fs::create_directory(tmp / "src");
    fs::create_directory(tmp / "dst");
    // The working directory belongs to the whole process, so it is saved here and restored in each
    // round once the relative copy is done.
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    int index = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Name and running number make every content unique, such as "content of with space #0",
        // so a copy of the wrong source cannot pass.
        std::string content = "content of " + std::string(name) + " #" + std::to_string(index++);
        write_file(tmp / ("src/" + std::string(name)), content);
        // Relative operands too, so that a leading "-" reaches cp exactly as the caller wrote it.
        ASSERT_EQ(chdir((tmp / "src").c_str()), 0);
        std::string target = "../dst/" + std::string(name);
        EXPECT_EQ(vornak::copy_file(name, target.c_str()), B_OK);
        ASSERT_EQ(chdir(saved), 0);
        EXPECT_EQ(read_file(tmp / ("dst/" + std::string(name))), content);
        // And into a folder, with absolute paths.
        fs::remove_all(tmp / "into");
        // Made anew for each name, so the count of one below speaks for this copy alone.
        fs::create_directory(tmp / "into");
        EXPECT_EQ(vornak::copy_file((tmp / ("src/" + std::string(name))).c_str(), (tmp / "into").c_str()),
                  B_OK);
        EXPECT_EQ(read_file(tmp / ("into/" + std::string(name))), content);
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "into"), fs::directory_iterator()), 1);
    }
    // Unlike "into", dst is never emptied: ten names must have given exactly ten files.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "dst"), fs::directory_iterator()),
              std::ssize(names));
    // The three are src, dst and into; a fourth entry would be a stray file made by a misread
    // name.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 3);
}

TEST(CopyFileTest, FolderTargetWithAndWithoutTrailingSlashIsTheSame) {
    ScopedTempFolder tmp;
    fs::create_directory(tmp / "into");
    write_file(tmp / "song.wav", "RIFF");
    for (const char* suffix : {"", "/"}) {
        // Takes away the copy of the first round, so the second has to make its own. In the first
        // round there is nothing to remove, which fs::remove reports without throwing.
        fs::remove(tmp / "into/song.wav");
        // "/" binds tighter than "+", so the suffix is added to the finished path and gives "into"
        // or "into/".
        std::string destination = tmp / "into" + suffix;
        EXPECT_EQ(vornak::copy_file((tmp / "song.wav").c_str(), destination.c_str()), B_OK);
        EXPECT_EQ(read_file(tmp / "into/song.wav"), "RIFF") << "suffix '" << suffix << "'";
    }
}

TEST(CopyFileTest, AttributesArriveWithNamesTypesAndValues) {
    ScopedTempFolder tmp;
    write_file(tmp / "a", "data");
    struct Attribute {
        const char* name;
        type_code type;
        std::string value;
    };
    // The length is given because the first byte is already a NUL, which would end a plain C
    // string at once. The five bytes are 00, 01, FF, 00 and 'z'.
    const std::string binary("\x00\x01\xff\x00z", 5);
    const int32 number = 0x01020304;
    // The title counts its closing NUL, five bytes for four letters, and the number is stored as
    // its raw bytes in memory order. The empty value checks that an attribute without data still
    // arrives with its type.
    const Attribute attributes[] = {
        {"META:title", 'CSTR', std::string("Song\0", 5)},
        {"count", 'LONG', std::string(reinterpret_cast<const char*>(&number), sizeof(number))},
        {"blob", 'RAWT', binary},
        {"empty", 'MIMS', std::string()},
    };
    {
        // The block ends the life of this node, so the source is closed before it is copied.
        BNode source((tmp / "a").c_str());
        for (const Attribute& a : attributes)
            ASSERT_EQ(source.WriteAttr(a.name, a.type, 0, a.value.data(), a.value.size()),
                      ssize_t(a.value.size()));
    }
    ASSERT_EQ(vornak::copy_file((tmp / "a").c_str(), (tmp / "b").c_str()), B_OK);
    EXPECT_EQ(read_file(tmp / "b"), "data");

    BNode target((tmp / "b").c_str());
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        attr_info info;
        ASSERT_EQ(target.GetAttrInfo(a.name, &info), B_OK);
        EXPECT_EQ(info.type, a.type);
        // Must stop the test on a mismatch: the buffer below has the expected size, so a longer
        // stored value would be cut and could still compare equal.
        ASSERT_EQ(info.size, off_t(a.value.size()));
        std::string value(a.value.size(), '\0');
        EXPECT_EQ(target.ReadAttr(a.name, a.type, 0, value.data(), value.size()), ssize_t(value.size()));
        EXPECT_EQ(value, a.value);
    }
}

// The result only tells whether a target file opens after the copy, so a failed copy onto an older
// file still answers B_OK and leaves that file as it was.
TEST(CopyFileTest, ResultTellsOnlyWhetherTheTargetOpens) {
    ScopedTempFolder tmp;
    write_file(tmp / "old", "old content");
    fs::create_directory(tmp / "into");
    struct Case {
        std::string source;
        std::string destination;
        status_t expected;
    };
    // "old" and "into" are shared by the rows and must come through each of them unchanged. A
    // missing source gives B_ERROR with the absent "target" but B_OK with "old", which opens
    // anyway.
    const Case cases[] = {
        {tmp / "missing", tmp / "target", B_ERROR},
        {tmp / "missing", tmp / "old", B_OK},
        {"", tmp / "old", B_OK},
        {"", tmp / "into", B_ERROR},
        {tmp / "old", "", B_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.source + "' -> '" + c.destination + "'");
        EXPECT_EQ(vornak::copy_file(c.source.c_str(), c.destination.c_str()), c.expected);
        EXPECT_EQ(read_file(tmp / "old"), "old content");
    }
    EXPECT_FALSE(fs::exists(tmp / "target"));
    EXPECT_TRUE(fs::is_empty(tmp / "into"));
}

TEST(RefHelpersTest, SaveReplyGivesTheNewNameInTheFolderAndPathForRefReadsItBack) {
    ScopedTempFolder tmp;
    entry_ref folder;
    ASSERT_EQ(folder.set_path(tmp.path().c_str()), B_OK);
    // "directory" and "name" are the two fields a save panel puts into its message.
    BMessage reply('SAVE');
    reply.AddRef("directory", &folder);
    reply.AddString("name", "new file.txt");

    entry_ref saved;
    EXPECT_TRUE(vornak::get_save_ref(&reply, &saved));
    ASSERT_NE(saved.name, nullptr);
    EXPECT_STREQ(saved.name, "new file.txt");
    EXPECT_EQ(saved.path(), tmp / "new file.txt");
    // A ref only names a file, so building one must not create it.
    EXPECT_FALSE(fs::exists(tmp / "new file.txt"));

    BPath path = vornak::path_for_ref(&saved);
    ASSERT_NE(path.Path(), nullptr);
    EXPECT_STREQ(path.Path(), (tmp / "new file.txt").c_str());

    entry_ref direct;
    EXPECT_TRUE(vornak::get_ref(folder, "other", &direct));
    EXPECT_EQ(direct.path(), tmp / "other");
}

TEST(RefHelpersTest, ReplyWithoutBothFieldsLeavesTheRefAlone) {
    ScopedTempFolder tmp;
    entry_ref folder;
    ASSERT_EQ(folder.set_path(tmp.path().c_str()), B_OK);
    BMessage onlyDir('SAVE');
    onlyDir.AddRef("directory", &folder);
    BMessage onlyName('SAVE');
    onlyName.AddString("name", "x");
    for (const BMessage* reply : {&onlyDir, &onlyName}) {
        entry_ref out;
        // True comes back even though the ref was not filled in, so a caller has to look at the
        // name to know whether there is one.
        EXPECT_TRUE(vornak::get_save_ref(reply, &out));
        EXPECT_EQ(out.name, nullptr);
    }
    EXPECT_EQ(vornak::path_for_ref(nullptr).InitCheck(), B_NO_INIT);
    entry_ref unresolvable;
    EXPECT_EQ(vornak::path_for_ref(&unresolvable).Path(), nullptr);
}

} // namespace
