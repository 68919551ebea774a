// The add-on loader tells apart the ways an add-on can fail to load.

#include <host/TAddOnLoader.h>
#include <tests/host/host_test_support.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(AddOnLoader, ReportsEachFailureDistinctly) {
    ScopedTempFolder dir;
    write_text(dir / "text.so", "not an image");
    struct Case {
        std::string path;
        status_t status;
        std::string message;
    };
    // B_ERROR covers both an image that cannot be opened and a null plug-in object, so only the
    // message separates those two.
    const Case cases[] = {
        {dir / "missing.so", B_ERROR, "cannot open add-on"},
        {dir / "text.so", B_ERROR, "cannot open add-on"},
        {BROKEN_NO_ENTRY_PATH, B_NAME_NOT_FOUND, "has no NewPlugin entry point"},
        {BROKEN_NULL_OBJECT_PATH, B_ERROR, "failed to create its plug-in object"},
        {BROKEN_OLD_VERSION_PATH, B_BAD_VALUE, "speaks contract version 2, this host speaks 3"},
    };
    // One loader takes all the cases, so the empty list at the end shows that no failed load left
    // an add-on behind.
    TAddOnLoader loader;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(loader.Load(c.path, error), c.status) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the add-on: " << error;
    }
    EXPECT_TRUE(loader.AddOns().empty());
}

// The files are copied in as b, a, c, yet FakeArchive from a-archive.so must come first. A bad
// image adds an entry to errors while the call still returns B_OK, and readme.txt adds none.
TEST(AddOnLoader, LoadsAFolderInNameOrderAndKeepsGoingPastBadImages) {
    ScopedTempFolder dir;
    std::filesystem::copy_file(SNDFILE_DECODER_PATH, dir / "b-decoder.so");
    std::filesystem::copy_file(FAKE_ARCHIVE_PATH, dir / "a-archive.so");
    std::filesystem::copy_file(BROKEN_NO_ENTRY_PATH, dir / "c-broken.so");
    write_text(dir / "readme.txt", "not an add-on");
    TAddOnLoader loader;
    std::vector<std::string> errors;
    ASSERT_EQ(loader.LoadFolder(dir.path(), errors), B_OK);
    // Stops the test here if the count is wrong, since the next lines index the plug-in list.
    ASSERT_EQ(loader.AddOns().size(), 2u);
    EXPECT_STREQ(loader.Plugins()[0]->pluginName, "FakeArchive");
    EXPECT_STREQ(loader.Plugins()[1]->pluginName, "SndfileDecoder");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("c-broken.so has no NewPlugin"), std::string::npos) << errors[0];

    // A folder that does not exist fails the call itself, unlike a bad image inside one.
    EXPECT_EQ(loader.LoadFolder(dir / "missing", errors), B_ENTRY_NOT_FOUND);
}

} // namespace
