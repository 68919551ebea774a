/*
 * Tests BPath as a text tool and as a way to name files. The first tests need no such files: they
 * check how paths are tidied, made absolute, refused, extended and shortened. The last builds
 * paths from an entry, a ref and a folder inside a temporary folder.
 */
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/Path.h>

#include <tests/support/ScopedTempFolder.h>

#include <climits>
#include <unistd.h>

namespace {

struct NormalizeCase {
    const char* path;
    const char* leaf;
    const char* expected;
};

TEST(PathTest, NormalizesDotsDoubledAndTrailingSlashes) {
    const NormalizeCase cases[] = {
        {"/", nullptr, "/"},
        {"/a/b", nullptr, "/a/b"},
        {"/a//b///c", nullptr, "/a/b/c"},
        {"/a/./b/.", nullptr, "/a/b"},
        {"/a/b/../c", nullptr, "/a/c"},
        {"/a/b/../../..", nullptr, "/"},
        {"/..", nullptr, "/"},
        {"/a/b/", nullptr, "/a/b"},
        {"/a", "b/c", "/a/b/c"},
        {"/a/", "../x", "/x"},
        {"/a", "", "/a"},
    };
    for (const NormalizeCase& c : cases) {
        // Both settings must give the same tidy result, so dots and doubled slashes go even when
        // normalizing is not asked for. Steps above the root stay at the root: "/a/b/../../.."
        // ends as "/".
        for (bool normalize : {false, true}) {
            BPath path;
            ASSERT_EQ(path.SetTo(c.path, c.leaf, normalize), B_OK) << c.path;
            EXPECT_STREQ(path.Path(), c.expected) << c.path << " + " << (c.leaf ? c.leaf : "(null)");
        }
    }
}

TEST(PathTest, RelativePathIsMadeAbsoluteAgainstWorkingFolder) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    BPath path("x/./y/..");
    ASSERT_EQ(path.InitCheck(), B_OK);
    // When the working folder is the root, its own slash already separates the parts; adding
    // another would expect "//x".
    EXPECT_EQ(std::string(path.Path()), std::string(cwd) + (std::string(cwd) == "/" ? "x" : "/x"));
}

TEST(PathTest, RefusesEmptyPathsAndAbsoluteLeaves) {
    BPath path("/keep");
    EXPECT_EQ(path.SetTo(""), B_BAD_VALUE);
    // A failed SetTo leaves no path behind: "/keep" is gone.
    EXPECT_EQ(path.Path(), nullptr);
    EXPECT_EQ(path.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(path.SetTo("/a", "/b"), B_BAD_VALUE);
    EXPECT_EQ(path.InitCheck(), B_BAD_VALUE);

    BPath unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Path(), nullptr);
    EXPECT_EQ(unset.Leaf(), nullptr);
    EXPECT_EQ(unset.Append("x"), B_NO_INIT);
}

TEST(PathTest, AppendLeafAndParent) {
    BPath path("/music");
    ASSERT_EQ(path.Append("album//disc 1/./"), B_OK);
    EXPECT_STREQ(path.Path(), "/music/album/disc 1");
    EXPECT_STREQ(path.Leaf(), "disc 1");
    EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
    // Unlike SetTo, a refused Append keeps the path as it was.
    EXPECT_STREQ(path.Path(), "/music/album/disc 1");

    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/music/album");
    // The result may be the object itself: "/music/album" becomes "/music", then "/", which has no
    // parent.
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
    EXPECT_STREQ(parent.Leaf(), "");
    EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

using PathFromNodesTest = TempFolderTest;

TEST_F(PathFromNodesTest, FromEntryRefAndDirectory) {
    MakeFolder("sub");
    // The last name need not exist for an entry to be usable.
    BEntry entry(Path("sub/missing").c_str());
    ASSERT_EQ(entry.InitCheck(), B_OK);
    BPath fromEntry(&entry);
    EXPECT_EQ(std::string(fromEntry.Path()), Path("sub/missing"));

    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    BPath fromRef(&ref);
    EXPECT_EQ(fromRef, fromEntry);

    BDirectory dir(Path("sub").c_str());
    BPath fromDir(&dir, "leaf");
    EXPECT_EQ(std::string(fromDir.Path()), Path("sub/leaf"));

    BEntry unset;
    BPath fromUnset(&unset);
    EXPECT_NE(fromUnset.InitCheck(), B_OK);
}

} // namespace
