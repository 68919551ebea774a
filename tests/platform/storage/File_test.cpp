/*
 * Covers BFile: how open modes act on existing and missing files, what reads, writes and seeks
 * return, and which forms of opening follow a link. The fixture's helpers prepare the files and
 * read them back independently of BFile, so the effect on disk is verified apart from the returned
 * status. Transfer and seek calls return a count or offset on success and a negative error
 * otherwise, which is why many checks are written as less than zero. The link test sets the
 * folder-relative form, which refuses links, against the path, ref and entry forms, which follow
 * them.
 */
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/File.h>

#include <tests/support/ScopedTempFolder.h>

namespace {

using FileTest = TempFolderTest;

TEST_F(FileTest, OpenModes) {
    // Each row gives a mode, whether the file is there beforehand, and everything observable
    // afterwards. B_CREATE_FILE alone keeps existing contents, B_ERASE_FILE empties them, and
    // B_FAIL_IF_EXISTS turns an existing file into an error that leaves "old" intact. Opening at
    // the end starts at 3, the length of "old".
    const struct {
        uint32 mode;
        bool existing;
        status_t status;
        const char* after; // contents afterwards, null when no file is there
        bool readable, writable;
        off_t position;
    } cases[] = {
        {B_READ_ONLY, true, B_OK, "old", true, false, 0},
        {B_READ_ONLY, false, B_ENTRY_NOT_FOUND, nullptr, false, false, 0},
        {B_WRITE_ONLY, true, B_OK, "old", false, true, 0},
        {B_READ_WRITE, true, B_OK, "old", true, true, 0},
        {B_READ_WRITE, false, B_ENTRY_NOT_FOUND, nullptr, false, false, 0},
        {B_READ_WRITE | B_CREATE_FILE, false, B_OK, "", true, true, 0},
        {B_READ_WRITE | B_CREATE_FILE, true, B_OK, "old", true, true, 0},
        {B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true, B_FILE_EXISTS, "old", false, false, 0},
        {B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, false, B_OK, "", true, true, 0},
        {B_WRITE_ONLY | B_ERASE_FILE, true, B_OK, "", false, true, 0},
        {B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE, true, B_OK, "", true, true, 0},
        {B_READ_WRITE | B_OPEN_AT_END, true, B_OK, "old", true, true, 3},
        {3, true, B_BAD_VALUE, "old", false, false, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A fresh name per row keeps the files created or erased by one mode from affecting the
        // next.
        std::string name = "file" + std::to_string(row++);
        SCOPED_TRACE(name + " mode " + std::to_string(c.mode));
        if (c.existing)
            MakeFile(name, "old");
        BFile file(Path(name).c_str(), c.mode);
        ASSERT_EQ(file.InitCheck(), c.status);
        EXPECT_EQ(file.IsReadable(), c.readable);
        EXPECT_EQ(file.IsWritable(), c.writable);
        // A file that failed to open answers Position with an error, so the offset is compared for
        // successful rows alone.
        if (c.status == B_OK) {
            EXPECT_EQ(file.Position(), c.position);
        }
        // Failed opens are checked as well: a mode without B_CREATE_FILE must not leave a new file
        // behind.
        EXPECT_EQ(Exists(name), c.after != nullptr);
        if (c.after != nullptr) {
            EXPECT_EQ(Contents(name), c.after);
        }
    }
}

TEST_F(FileTest, UnopenedOrFailedFileAnswersEveryCallWithAnError) {
    BFile never;
    BFile failed(Path("missing").c_str(), B_READ_WRITE);
    for (BFile* file : {&never, &failed}) {
        char buffer[4] = {};
        // A marker value: GetSize must leave the caller's variable untouched when it fails.
        off_t size = 77;
        EXPECT_LT(file->Read(buffer, sizeof buffer), 0);
        EXPECT_LT(file->Write(buffer, sizeof buffer), 0);
        EXPECT_LT(file->ReadAt(0, buffer, sizeof buffer), 0);
        EXPECT_LT(file->WriteAt(0, buffer, sizeof buffer), 0);
        EXPECT_LT(file->Seek(0, SEEK_SET), 0);
        EXPECT_LT(file->Position(), 0);
        EXPECT_NE(file->SetSize(0), B_OK);
        EXPECT_NE(file->GetSize(&size), B_OK);
        EXPECT_EQ(size, 77);
        EXPECT_FALSE(file->IsReadable());
        EXPECT_FALSE(file->IsWritable());
        EXPECT_FALSE(file->IsFile());
    }
    EXPECT_EQ(never.InitCheck(), B_NO_INIT);
    EXPECT_EQ(failed.InitCheck(), B_ENTRY_NOT_FOUND);

    // Opened, but not for the other direction.
    MakeFile("ro", "data");
    BFile readOnly(Path("ro").c_str(), B_READ_ONLY);
    EXPECT_LT(readOnly.Write("x", 1), 0);
    EXPECT_LT(readOnly.WriteAt(0, "x", 1), 0);
    EXPECT_EQ(Contents("ro"), "data");
    BFile writeOnly(Path("ro").c_str(), B_WRITE_ONLY);
    char c;
    EXPECT_LT(writeOnly.Read(&c, 1), 0);
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
    BFile file(Path("io").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Position(), 11);

    // Positional calls leave the position alone.
    ASSERT_EQ(file.WriteAt(0, "J", 1), 1);
    char buffer[16] = {};
    ASSERT_EQ(file.ReadAt(6, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Position(), 11);
    // Reading exactly at the end is not an error but yields 0 bytes, whereas a negative offset is
    // refused.
    EXPECT_EQ(file.ReadAt(11, buffer, 5), 0);
    EXPECT_EQ(file.ReadAt(-1, buffer, 5), B_BAD_VALUE);

    // The file is 11 bytes long, so 5 back from the end is 6, and one further from there is 7.
    EXPECT_EQ(file.Seek(-5, SEEK_END), 6);
    EXPECT_EQ(file.Seek(1, SEEK_CUR), 7);
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    EXPECT_LT(file.Seek(-1, SEEK_SET), 0);
    EXPECT_EQ(file.Seek(0, 99), B_BAD_VALUE);
    // Reading all 11 bytes also shows that the two refused seeks above left the position at 0. The
    // buffer holds 16, so a short count is the normal result at the end of the file.
    ASSERT_EQ(file.Read(buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "Jello world");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);

    off_t size = 0;
    ASSERT_EQ(file.SetSize(5), B_OK);
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 5);
    // Growing the file fills the gap with zero bytes: the cut to 5 leaves "Jello", and 8 adds
    // three zeros. The old " wo" must not come back.
    ASSERT_EQ(file.SetSize(8), B_OK);
    // The length is passed explicitly because the string would otherwise stop at the first zero
    // byte.
    EXPECT_EQ(Contents("io"), std::string("Jello\0\0\0", 8));
    EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);
}

// Opening at the end sets the starting position and nothing more. The contents go from "abc" to
// "abcd", then "Xbcd", then "XYcd". If the flag were mapped to O_APPEND, later writes would go to
// the end regardless of the seek, and on Linux positional writes would too.
TEST_F(FileTest, OpenAtEndStartsThereButWritesWhereAsked) {
    MakeFile("log", "abc");
    BFile file(Path("log").c_str(), B_READ_WRITE | B_OPEN_AT_END);
    ASSERT_EQ(file.Write("d", 1), 1);
    ASSERT_EQ(file.WriteAt(0, "X", 1), 1);
    ASSERT_EQ(file.Seek(1, SEEK_SET), 1);
    ASSERT_EQ(file.Write("Y", 1), 1);
    EXPECT_EQ(Contents("log"), "XYcd");
}

TEST_F(FileTest, EveryFormOpensTheSameFile) {
    MakeFolder("sub");
    MakeFile("sub/f", "same");
    BEntry entry(Path("sub/f").c_str());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    BDirectory dir(root.c_str());

    BFile byPath(Path("sub/f").c_str(), B_READ_ONLY);
    BFile byRef(&ref, B_READ_ONLY);
    BFile byEntry(&entry, B_READ_ONLY);
    BFile byFolder(&dir, "sub/f", B_READ_ONLY);
    for (BFile* file : {&byPath, &byRef, &byEntry, &byFolder}) {
        ASSERT_EQ(file->InitCheck(), B_OK);
        // Equality is about the node on disk, so objects opened in different ways compare equal.
        EXPECT_TRUE(*file == byPath);
        char buffer[4];
        EXPECT_EQ(file->ReadAt(0, buffer, 4), 4);
    }

    // A copy must be open in its own right and refer to the same node.
    BFile copy(byPath);
    EXPECT_EQ(copy.InitCheck(), B_OK);
    EXPECT_TRUE(copy == byPath);
}

TEST_F(FileTest, FolderOpensReadOnlyAndRefusesWriting) {
    MakeFolder("folder");
    BFile reading(Path("folder").c_str(), B_READ_ONLY);
    ASSERT_EQ(reading.InitCheck(), B_OK);
    EXPECT_TRUE(reading.IsDirectory());
    char c;
    // A folder can be opened for reading, for example to query its node, but its bytes cannot be
    // read.
    EXPECT_LT(reading.Read(&c, 1), 0);
    EXPECT_EQ(BFile(Path("folder").c_str(), B_READ_WRITE).InitCheck(), B_IS_A_DIRECTORY);
}

TEST_F(FileTest, FolderFormNeverOpensThroughALink) {
    MakeFile("outside", "precious");
    MakeLink(Path("outside"), "link");
    // Following this link with B_CREATE_FILE would create a file at the target, so the target's
    // absence is checked below.
    MakeLink(Path("created-through-link"), "dangling");
    BDirectory dir(root.c_str());

    // B_ERASE_FILE is included so that an open wrongly passing through "link" would empty
    // "outside" and be noticed.
    const uint32 writing = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE;
    EXPECT_EQ(BFile(&dir, "link", B_READ_ONLY).InitCheck(), B_LINK_LIMIT);
    EXPECT_EQ(BFile(&dir, "link", writing).InitCheck(), B_LINK_LIMIT);
    EXPECT_NE(BFile(&dir, "dangling", writing).InitCheck(), B_OK);
    EXPECT_NE(BFile(&dir, "dangling", writing | B_FAIL_IF_EXISTS).InitCheck(), B_OK);
    EXPECT_EQ(Contents("outside"), "precious");
    EXPECT_FALSE(Exists("created-through-link"));

    // Path, ref and entry forms follow a final link, as the platform's BFile does.
    BEntry linkEntry(Path("link").c_str());
    entry_ref ref;
    ASSERT_EQ(linkEntry.GetRef(&ref), B_OK);
    BFile byEntry(&linkEntry, B_READ_ONLY);
    BFile byRef(&ref, B_READ_ONLY);
    BFile byPath(Path("link").c_str(), B_READ_ONLY);
    for (BFile* file : {&byEntry, &byRef, &byPath}) {
        char buffer[8] = {};
        // The buffer is exactly as long as "precious" and leaves no room for a terminator, hence
        // the explicit length in the string below.
        ASSERT_EQ(file->ReadAt(0, buffer, sizeof buffer), 8);
        EXPECT_EQ(std::string(buffer, 8), "precious");
    }
}

} // namespace
