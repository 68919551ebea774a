/*
 * Exercises BDirectory together with BEntry, BFile and BNode on real files in a temporary folder.
 * Tests build a small tree with the fixture's helpers, drive the storage classes over it, then
 * look at the disk again through Contents, Exists or std::filesystem, so a wrong status and a
 * wrong side effect both show up. The recurring subject is symbolic links: a plain path follows
 * them, while a name given relative to an open BDirectory must not leave that folder through a
 * link, a dot-dot or an absolute path. delete_tree and the two forms of create_directory are
 * checked for the same property.
 */
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/File.h>
#include <storage/Path.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/entry_path.h>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using DirectoryTest = TempFolderTest;

std::string leaf_of(const BEntry& entry) {
    char name[B_FILE_NAME_LENGTH];
    return entry.GetName(name) == B_OK ? std::string(name) : std::string("<none>");
}

// Depth-first removal as the add-on does it: never through a link, the top folder included.
void delete_tree(const char* path) {
    BEntry top(path);
    // The folder is opened from the entry, not from the path. An entry made without traverse stays
    // on a link, so for a linked top this open fails, the loop ends at once and just the link is
    // removed. Opening by path would follow the link and empty its target.
    BDirectory dir(&top);
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
        // Entries come without traverse, so a link to a folder answers false here and is removed
        // as a link rather than entered.
        if (entry.IsDirectory())
            delete_tree(entry_path(entry).c_str());
        else
            entry.Remove();
    }
    // This has to come last, because Remove refuses a folder that still has entries.
    top.Remove();
}

// Fixture with one entry of each interesting kind: two files, an empty folder, and links to a
// file, to a folder and to nothing.
class ListingTest : public DirectoryTest {
protected:
    void SetUp() override {
        DirectoryTest::SetUp();
        MakeFolder("list/d");
        MakeFile("list/a", "A");
        MakeFile("list/b", "B");
        // Link targets are relative to the folder holding the link, so "a" here means list/a.
        MakeLink("a", "list/la");
        MakeLink("d", "list/ld");
        MakeLink("missing", "list/lx");
    }
    // Must be kept in step with SetUp. It leaves out "." and "..", which the listing calls are
    // expected to skip, and it is a set because folder order is not fixed.
    const std::set<std::string> names = {"a", "b", "d", "la", "ld", "lx"};
};

TEST_F(ListingTest, WithoutTraverseLinksAreListedAsLinks) {
    BDirectory dir(Path("list").c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    std::map<std::string, bool> isLink;
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK)
        isLink[leaf_of(entry)] = entry.IsSymLink();
    // The call that finds nothing more also resets the entry, so a caller cannot mistake the
    // previous one for a fresh result.
    EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
    EXPECT_EQ(isLink,
              (std::map<std::string, bool>{
                  {"a", false}, {"b", false}, {"d", false}, {"la", true}, {"ld", true}, {"lx", true}}));
}

TEST_F(ListingTest, WithTraverseLinksBecomeTheirTargets) {
    BDirectory dir(Path("list").c_str());
    // A multiset keeps duplicates: "a" and "la" both give list/a, "d" and "ld" both give list/d.
    // With a plain set, a skipped link would go unnoticed.
    std::multiset<std::string> paths;
    BEntry entry;
    while (dir.GetNextEntry(&entry, true) == B_OK) {
        // This holds for "lx" as well: it resolves to list/missing, which does not exist and
        // therefore is no link.
        EXPECT_FALSE(entry.IsSymLink());
        paths.insert(entry_path(entry));
    }
    EXPECT_EQ(paths, (std::multiset<std::string>{Path("list/a"), Path("list/a"), Path("list/b"),
                                                 Path("list/d"), Path("list/d"), Path("list/missing")}));
}

TEST_F(ListingTest, CountRewindRefsAndDirents) {
    BDirectory dir(Path("list").c_str());
    BEntry entry;
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    // Counting in the middle of a listing covers the whole folder yet must not move the read
    // position: one entry was read before, 6 are counted, and 5 are still to come.
    EXPECT_EQ(dir.CountEntries(), 6);
    int rest = 0;
    while (dir.GetNextEntry(&entry) == B_OK)
        rest++;
    EXPECT_EQ(rest, 5);

    ASSERT_EQ(dir.Rewind(), B_OK);
    std::set<std::string> refNames;
    entry_ref ref;
    while (dir.GetNextRef(&ref) == B_OK) {
        refNames.insert(ref.name);
        EXPECT_EQ(ref.path(), Path("list/") + ref.name);
    }
    EXPECT_EQ(refNames, names);

    dir.Rewind();
    std::set<std::string> direntNames;
    // Room for two records forces the six entries to arrive over several calls, which shows that
    // the position carries over between them.
    struct dirent records[2];
    int32 got;
    while ((got = dir.GetNextDirents(records, sizeof records)) > 0) {
        // The return value is a number of records, not bytes, and it bounds the index into the
        // array below.
        EXPECT_LE(got, 2);
        for (int32 i = 0; i < got; i++)
            direntNames.insert(records[i].d_name);
    }
    EXPECT_EQ(direntNames, names);
    EXPECT_EQ(dir.GetNextDirents(records, sizeof records[0] - 1), 0);

    BDirectory empty(Path("list/d").c_str());
    EXPECT_EQ(empty.CountEntries(), 0);
    // An empty folder reports the same status on the first read as a full one does after its last
    // entry.
    EXPECT_EQ(empty.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, SetUpForms) {
    MakeFolder("a/b");
    MakeFile("file");
    MakeLink(Path("a"), "link");
    BEntry entry(Path("a/b").c_str());
    entry_ref ref;
    entry.GetRef(&ref);
    BDirectory top(root.c_str());

    BDirectory byPath(Path("a/b").c_str());
    // The dotted spelling must reduce to a/b, since GetEntry below is compared with the clean
    // path.
    BDirectory byDotted((Path("a") + "/./b/../b").c_str());
    BDirectory byRef(&ref);
    BDirectory byEntry(&entry);
    BDirectory byFolder(&top, "a/b");
    for (BDirectory* dir : {&byPath, &byDotted, &byRef, &byEntry, &byFolder}) {
        ASSERT_EQ(dir->InitCheck(), B_OK);
        EXPECT_TRUE(*dir == byPath);
        BEntry self;
        ASSERT_EQ(dir->GetEntry(&self), B_OK);
        EXPECT_EQ(entry_path(self), Path("a/b"));
    }
    EXPECT_FALSE(byPath.IsRootDirectory());
    EXPECT_TRUE(BDirectory("/").IsRootDirectory());

    EXPECT_EQ(BDirectory(Path("file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BDirectory(Path("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    // A plain path follows a link; an entry made without traverse does not.
    EXPECT_EQ(BDirectory(Path("link").c_str()).InitCheck(), B_OK);
    BEntry linkEntry(Path("link").c_str());
    EXPECT_EQ(BDirectory(&linkEntry).InitCheck(), B_NOT_A_DIRECTORY);
    BEntry traversed(Path("link").c_str(), true);
    EXPECT_EQ(BDirectory(&traversed).InitCheck(), B_OK);
}

TEST_F(DirectoryTest, CreateFileAndFolder) {
    BDirectory dir(root.c_str());
    BFile file;
    ASSERT_EQ(dir.CreateFile("new", &file), B_OK);
    EXPECT_TRUE(file.IsWritable());
    ASSERT_EQ(file.Write("old", 3), 3);

    // The third argument makes an existing file an error, and the refusal must leave its contents
    // alone. Without it, the next call empties the same file.
    EXPECT_EQ(dir.CreateFile("new", &file, true), B_FILE_EXISTS);
    EXPECT_EQ(Contents("new"), "old");
    ASSERT_EQ(dir.CreateFile("new", nullptr), B_OK);
    EXPECT_EQ(Contents("new"), "");

    BDirectory sub;
    ASSERT_EQ(dir.CreateDirectory("sub", &sub), B_OK);
    ASSERT_EQ(sub.CreateDirectory("inner", nullptr), B_OK);
    ASSERT_EQ(dir.CreateFile("sub/inner/deep", nullptr), B_OK);
    EXPECT_TRUE(Exists("sub/inner/deep"));
    EXPECT_EQ(dir.CreateDirectory("sub", nullptr), B_FILE_EXISTS);
    // The member functions create the last component alone; missing parents are an error here,
    // unlike with create_directory.
    EXPECT_EQ(dir.CreateDirectory("missing/x", nullptr), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(dir.CreateFile("missing/x", nullptr), B_ENTRY_NOT_FOUND);

    BEntry found;
    ASSERT_EQ(dir.FindEntry("sub/inner/deep", &found), B_OK);
    EXPECT_EQ(entry_path(found), Path("sub/inner/deep"));
    EXPECT_EQ(dir.FindEntry("sub/nothing", &found), B_ENTRY_NOT_FOUND);
    // The entry held a valid result from the search before, so this proves that a failed search
    // clears it.
    EXPECT_EQ(found.InitCheck(), B_NO_INIT);
    EXPECT_TRUE(dir.Contains("sub/inner", B_DIRECTORY_NODE));
    EXPECT_FALSE(dir.Contains("sub/inner", B_FILE_NODE));
    EXPECT_TRUE(dir.Contains(Path("sub/inner/deep").c_str()));
    // An absolute path counts as contained if it lies beneath the folder: "new" exists, but beside
    // "sub" rather than in it.
    EXPECT_FALSE(sub.Contains(Path("new").c_str()));
}

TEST_F(DirectoryTest, PlantedLinksAreNeverFollowed) {
    MakeFolder("outside");
    MakeFile("outside/victim", "precious");
    MakeFolder("tree");
    MakeLink(Path("outside"), "tree/link");
    MakeLink(Path("outside/victim"), "tree/file link");
    BDirectory tree(Path("tree").c_str());
    ASSERT_EQ(tree.InitCheck(), B_OK);

    // Each row tries one way out of "tree". The statuses differ between calls, so the loop merely
    // demands failure; the checks on "outside/victim" at the end show that nothing was erased or
    // created on the way to that failure.
    const struct {
        const char* what;
        std::function<status_t()> run;
    } refused[] = {
        {"entry through link", [&] { return BEntry(&tree, "link/victim").InitCheck(); }},
        {"folder at link", [&] { return BDirectory(&tree, "link").InitCheck(); }},
        {"file through link", [&] { return BFile(&tree, "link/victim", B_READ_WRITE).InitCheck(); }},
        {"file at link", [&] { return BFile(&tree, "file link", B_READ_WRITE | B_ERASE_FILE).InitCheck(); }},
        {"node through link", [&] { return BNode(&tree, "link/victim").InitCheck(); }},
        {"create file through link", [&] { return tree.CreateFile("link/new", nullptr); }},
        {"create file at link", [&] { return tree.CreateFile("file link", nullptr); }},
        {"create folder through link", [&] { return tree.CreateDirectory("link/new", nullptr); }},
        {"create folder at link", [&] { return tree.CreateDirectory("link", nullptr); }},
        {"find through link",
         [&] {
             BEntry e;
             return tree.FindEntry("link/victim", &e);
         }},
        {"dot dot", [&] { return BEntry(&tree, "../outside/victim").InitCheck(); }},
        {"create dot dot", [&] { return tree.CreateFile("../outside/victim", nullptr); }},
        {"absolute", [&] { return tree.CreateFile(Path("outside/victim").c_str(), nullptr); }},
    };
    for (const auto& c : refused)
        EXPECT_NE(c.run(), B_OK) << c.what;
    // A missing last name alone would still give a usable entry, so B_BAD_VALUE here comes from
    // the dot-dot itself.
    EXPECT_EQ(BEntry(&tree, "../x").InitCheck(), B_BAD_VALUE);

    EXPECT_TRUE(tree.Contains("link", B_SYMLINK_NODE));
    EXPECT_FALSE(tree.Contains("link", B_DIRECTORY_NODE));
    EXPECT_FALSE(tree.Contains("link/victim"));

    // Renaming an entry of the tree onto a path through the link is refused too.
    MakeFile("tree/mine", "mine");
    BEntry mine(&tree, "mine");
    // Replacing is allowed by the second argument, so the refusal cannot be blamed on the victim
    // already existing.
    EXPECT_NE(mine.Rename("link/victim", true), B_OK);

    BEntry link(&tree, "link");
    ASSERT_EQ(link.Remove(), B_OK);
    EXPECT_FALSE(Exists("tree/link"));
    EXPECT_EQ(Contents("outside/victim"), "precious");
    EXPECT_EQ(std::filesystem::directory_iterator(Path("outside"))->path().filename(), "victim");
}

TEST_F(DirectoryTest, TreeRemovalLeavesLinkedFoldersAlone) {
    MakeFolder("outside/keep");
    MakeFile("outside/keep/file", "precious");
    MakeFolder("work/archive/0");
    MakeFile("work/archive/0/song.wav", "x");
    // Placed at the bottom of the tree so that the recursion, not just the top call, has to
    // recognise a link.
    MakeLink(Path("outside"), "work/archive/0/escape");
    MakeLink(Path("outside/keep/file"), "work/file link");

    delete_tree(Path("work").c_str());
    EXPECT_FALSE(Exists("work"));
    EXPECT_EQ(Contents("outside/keep/file"), "precious");

    // A top folder that is itself a link is removed as a link; its target is not entered.
    MakeLink(Path("outside"), "work");
    delete_tree(Path("work").c_str());
    EXPECT_FALSE(Exists("work"));
    EXPECT_EQ(Contents("outside/keep/file"), "precious");
}

TEST_F(DirectoryTest, CreateDirectoryMakesMissingParents) {
    MakeFile("file");
    // Order matters: the first row creates x/y/z and the second finds it already there, which is
    // also success. The third adds x/y/w despite a doubled slash, a dot and a trailing slash. A
    // file in the way fails both as the last component and as a parent.
    const struct {
        std::string path;
        status_t status;
    } cases[] = {
        {Path("x/y/z"), B_OK},
        {Path("x/y/z"), B_OK},
        {Path("x//y/./w/"), B_OK},
        {Path("file"), B_NOT_A_DIRECTORY},
        {Path("file/below"), B_NOT_A_DIRECTORY},
        {"", B_BAD_VALUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(create_directory(c.path.c_str(), 0777), c.status) << c.path;
    EXPECT_TRUE(std::filesystem::is_directory(Path("x/y/z")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("x/y/w")));

    // Mode 0700 survives a usual umask, for example 0700 & ~022 is still 0700, so the mode can be
    // compared exactly.
    ASSERT_EQ(create_directory(Path("private/inner").c_str(), 0700), B_OK);
    struct stat st;
    ASSERT_EQ(stat(Path("private/inner").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DirectoryTest, CreateDirectoryBeneathAFolderRefusesLinks) {
    MakeFolder("base");
    MakeFolder("outside");
    MakeLink(Path("outside"), "base/link");
    MakeFile("base/file");
    BDirectory base(Path("base").c_str());
    // Paths are taken relative to "base". A link is refused even as the last component and even
    // though it leads to a real folder, whereas the path form of BDirectory would follow it.
    const struct {
        const char* path;
        status_t status;
    } cases[] = {
        {"work/archive.zip/0", B_OK},       {"work/archive.zip/0", B_OK},
        {"work//./other/", B_OK},           {"", B_OK},
        {"link", B_NOT_A_DIRECTORY},        {"link/inside", B_NOT_A_DIRECTORY},
        {"file/inside", B_NOT_A_DIRECTORY}, {"work/../../outside/x", B_BAD_VALUE},
        {"/absolute", B_BAD_VALUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(create_directory(&base, c.path, 0777), c.status) << c.path;
    EXPECT_TRUE(std::filesystem::is_directory(Path("base/work/archive.zip/0")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("base/work/other")));
    // Nothing may have been made through "base/link" or by climbing out with dot-dot before the
    // error was returned.
    EXPECT_TRUE(std::filesystem::is_empty(Path("outside")));
    EXPECT_EQ(create_directory(static_cast<const BDirectory*>(nullptr), "x", 0777), B_BAD_VALUE);
}

} // namespace
