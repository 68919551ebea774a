/*
 * Checks how BEntry names, resolves, removes and renames things on disk. An entry is a folder plus
 * a leaf name, so it can be valid while nothing exists there, and several tests rest on that
 * difference between InitCheck and Exists. Links are kept as links unless traverse is asked for,
 * and removal acts on the link alone. Failed operations are followed by a look at the files to
 * show that they changed nothing.
 */
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/Path.h>
#include <storage/StorageDefs.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/entry_path.h>

namespace {

using EntryTest = TempFolderTest;

TEST_F(EntryTest, FinalLinkWithAndWithoutTraverse) {
    MakeFile("f", "data");
    MakeFolder("sub");
    MakeLink("f", "lf");
    MakeLink("lf", "l2");
    MakeLink("missing", "ld");
    MakeLink(Path("sub"), "ldir");
    MakeLink("loop", "loop");

    // One row per name and traverse setting, with the path the entry should end up at. "l2" passes
    // through "lf" to reach "f", so whole chains are followed. A traversed "ld" is valid and
    // points at "missing", though nothing exists there, while "loop" points at itself and is the
    // one row that fails.
    const struct {
        const char* name;
        bool traverse;
        status_t status;
        const char* resolved;
        bool link, file, folder, exists;
    } cases[] = {
        {"f", false, B_OK, "f", false, true, false, true},
        {"lf", false, B_OK, "lf", true, false, false, true},
        {"lf", true, B_OK, "f", false, true, false, true},
        {"l2", true, B_OK, "f", false, true, false, true},
        {"ld", false, B_OK, "ld", true, false, false, true},
        {"ld", true, B_OK, "missing", false, false, false, false},
        {"ldir", false, B_OK, "ldir", true, false, false, true},
        {"ldir", true, B_OK, "sub", false, false, true, true},
        {"loop", false, B_OK, "loop", true, false, false, true},
        {"loop", true, B_LINK_LIMIT, nullptr, false, false, false, false},
        {"nothing", false, B_OK, "nothing", false, false, false, false},
    };
    BDirectory dir(root.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    for (const auto& c : cases) {
        BEntry byPath(Path(c.name).c_str(), c.traverse);
        // The same name is set up through an open folder too; both forms must agree in everything
        // checked below.
        BEntry inDir(&dir, c.name, c.traverse);
        for (const BEntry* entry : {&byPath, &inDir}) {
            SCOPED_TRACE(std::string(c.name) + (c.traverse ? " traversed" : "") +
                         (entry == &byPath ? " by path" : " in folder"));
            ASSERT_EQ(entry->InitCheck(), c.status);
            // The failing row has a null path, so the checks that use it must be skipped.
            if (c.status != B_OK)
                continue;
            EXPECT_EQ(entry_path(*entry), Path(c.resolved));
            EXPECT_EQ(entry->IsSymLink(), c.link);
            EXPECT_EQ(entry->IsFile(), c.file);
            EXPECT_EQ(entry->IsDirectory(), c.folder);
            EXPECT_EQ(entry->Exists(), c.exists);
        }
        // This also runs for the failing row, where two entries that could not be set up must
        // compare equal.
        EXPECT_TRUE(byPath == inDir) << c.name;
    }
}

TEST_F(EntryTest, NamesParentsAndRefs) {
    MakeFolder("a/b");
    // Just the folder has to exist; the leaf may be a name for a file still to be created.
    BEntry entry(Path("a/b/new file").c_str());
    ASSERT_EQ(entry.InitCheck(), B_OK);
    EXPECT_FALSE(entry.Exists());
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "new file");

    BEntry parent;
    ASSERT_EQ(entry.GetParent(&parent), B_OK);
    EXPECT_EQ(entry_path(parent), Path("a/b"));
    EXPECT_TRUE(parent.IsDirectory());
    BDirectory parentDir;
    ASSERT_EQ(entry.GetParent(&parentDir), B_OK);
    EXPECT_TRUE(parentDir.Contains("new file") == false);

    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_STREQ(ref.name, "new file");
    EXPECT_EQ(ref.path(), Path("a/b/new file"));
    BEntry again(&ref);
    EXPECT_TRUE(again == entry);

    // Walking up ends at the root, whose parent does not exist.
    BEntry up(entry);
    // The same object is source and destination, so GetParent must finish reading it before
    // writing the result. The failing last call must also leave it in place, as the path is still
    // expected to be "/" afterwards.
    while (up.GetParent(&up) == B_OK) {
    }
    EXPECT_EQ(entry_path(up), "/");
    EXPECT_EQ(up.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, SetUpErrors) {
    EXPECT_EQ(BEntry().InitCheck(), B_NO_INIT);
    // A missing folder is an error, in contrast to a missing leaf, which gives a valid entry.
    EXPECT_EQ(BEntry(Path("no/such/folder").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BEntry("").InitCheck(), B_BAD_VALUE);
    // The cast selects the constructor taking a ref; a bare nullptr would not say which pointer
    // type is meant.
    EXPECT_EQ(BEntry(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
    MakeFile("file");
    EXPECT_EQ(BEntry(Path("file/child").c_str()).InitCheck(), B_NOT_A_DIRECTORY);

    BEntry unset;
    char name[B_FILE_NAME_LENGTH];
    EXPECT_FALSE(unset.Exists());
    EXPECT_EQ(unset.GetName(name), B_NO_INIT);
    EXPECT_EQ(unset.Remove(), B_NO_INIT);
    EXPECT_EQ(unset.Rename("x"), B_NO_INIT);
}

TEST_F(EntryTest, RemoveTakesTheLinkNeverItsTarget) {
    MakeFile("target", "keep");
    MakeFolder("folder/inner");
    MakeFile("folder/inner/kept", "keep");
    MakeLink("target", "link");
    MakeLink(Path("folder"), "folder link");

    for (const char* name : {"link", "folder link"}) {
        BEntry entry(Path(name).c_str());
        ASSERT_EQ(entry.Remove(), B_OK) << name;
        EXPECT_FALSE(Exists(name));
        // Removal leaves the entry set up and still naming the old place, which is why the second
        // Remove reports a missing entry and not B_NO_INIT.
        EXPECT_EQ(entry.InitCheck(), B_OK);
        EXPECT_FALSE(entry.Exists());
        EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
    }
    EXPECT_EQ(Contents("target"), "keep");
    EXPECT_EQ(Contents("folder/inner/kept"), "keep");

    BEntry full(Path("folder/inner").c_str());
    EXPECT_EQ(full.Remove(), B_DIRECTORY_NOT_EMPTY);
    BEntry(Path("folder/inner/kept").c_str()).Remove();
    // The same entry object works once the folder has been emptied, so the earlier failure did not
    // spoil it.
    EXPECT_EQ(full.Remove(), B_OK);
    EXPECT_FALSE(Exists("folder/inner"));
}

TEST_F(EntryTest, RenameAndMoveTo) {
    MakeFile("a", "A");
    MakeFile("b", "B");
    MakeFolder("dest");

    BEntry entry(Path("a").c_str());
    // Without the second argument an existing target is never replaced, and both files keep their
    // contents.
    EXPECT_EQ(entry.Rename("b"), B_FILE_EXISTS);
    EXPECT_EQ(Contents("a"), "A");
    EXPECT_EQ(Contents("b"), "B");

    ASSERT_EQ(entry.Rename("b", true), B_OK);
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Contents("b"), "A");
    // A successful rename moves the entry along with the file, and the steps that follow depend on
    // it: the next rename starts from "b".
    EXPECT_EQ(entry_path(entry), Path("b"));

    ASSERT_EQ(entry.Rename(Path("dest/c").c_str()), B_OK);
    EXPECT_EQ(Contents("dest/c"), "A");
    EXPECT_EQ(entry_path(entry), Path("dest/c"));

    BDirectory top(root.c_str());
    // Without a new name the leaf is kept, so dest/c becomes c in the top folder.
    ASSERT_EQ(entry.MoveTo(&top), B_OK);
    EXPECT_EQ(Contents("c"), "A");
    ASSERT_EQ(entry.MoveTo(&top, "d"), B_OK);
    EXPECT_EQ(Contents("d"), "A");
    // Relative targets are taken from the folder the entry is in. Both failures must leave the
    // file where it was, as "d".
    EXPECT_EQ(entry.Rename("missing-folder/x"), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(entry.Rename("../escape"), B_BAD_VALUE);
    EXPECT_EQ(Contents("d"), "A");
}

} // namespace
