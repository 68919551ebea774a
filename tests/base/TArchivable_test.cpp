/*
 * Round trips of an archivable object through a file, and the finders that read message fields.
 * Save asks Archive for a message, and the file must then hold exactly that message flattened;
 * Load reads it back and hands it to Unarchive. Settings is the subclass under test: it counts
 * both calls, keeps the message it received and can refuse to archive, so a test can tell a
 * refused step from one that was not reached.
 */
#include <base/TArchivable.h>

#include <storage/Entry.h>
#include <support/Errors.h>
#include <support/TypeConstants.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/message_bytes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Settings with defaults that Unarchive keeps for every field the message lacks.
class Settings : public vornak::TArchivable {
public:
    bool Archive(BMessage* archive) override {
        archivedCalls++;
        // The call is counted before the refusal, and the message stays untouched.
        if (!archiveSucceeds)
            return false;
        archive->what = 'SETS';
        archive->AddString("title", title.c_str());
        archive->AddInt32("volume", volume);
        // A second value under the same name: a volume of 7 stores 7 and 8, so a load shows which
        // one the finder without an index takes.
        archive->AddInt32("volume", volume + 1);
        archive->AddRect("frame", frame);
        return true;
    }
    bool Unarchive(const BMessage& archive) override {
        unarchivedCalls++;
        // The whole message is kept, since the finders below do not show its command code or extra
        // values.
        received = archive;
        // The results are ignored on purpose: a finder that fails leaves its output alone, so the
        // member keeps its default.
        FindString(archive, "title", &title);
        FindInt32(archive, "volume", &volume);
        FindRect(archive, "frame", &frame);
        FindBool(archive, "muted", &muted);
        return true;
    }

    std::string title = "untitled";
    int32 volume = 50;
    BRect frame{1, 2, 3, 4};
    bool muted = true;
    bool archiveSucceeds = true;
    int archivedCalls = 0;
    int unarchivedCalls = 0;
    BMessage received;
};

using TArchivableTest = TempFolderTest;

TEST_F(TArchivableTest, SaveThenLoadHandsBackWhatArchiveMade) {
    // An older, longer file must leave no bytes behind.
    std::ofstream(Path("settings"), std::ios::binary) << std::string(4096, 'x');
    Settings saved;
    saved.title = "Album";
    saved.volume = 7;
    saved.frame = BRect(10, 20, 30, 40);
    BEntry entry(Path("settings").c_str());
    ASSERT_TRUE(saved.Save(entry));

    BMessage expected;
    // Archive fills a fresh message here, independent of the one Save used, to give the bytes the
    // file must match.
    saved.Archive(&expected);
    EXPECT_EQ(Contents("settings"), flat(expected));

    Settings loaded;
    ASSERT_TRUE(loaded.Load(entry));
    EXPECT_EQ(loaded.received.what, uint32('SETS'));
    EXPECT_EQ(flat(loaded.received), flat(expected));
    EXPECT_EQ(loaded.title, "Album"); // replaced, not appended to "untitled"
    EXPECT_EQ(loaded.volume, 7);      // the first of two values
    EXPECT_EQ(loaded.frame.right, 30);
    EXPECT_TRUE(loaded.muted); // absent from the message: the default stays
}

TEST_F(TArchivableTest, LoadFailsWithoutCallingUnarchive) {
    std::ofstream(Path("text"), std::ios::binary) << "just some words, not a message\n";
    for (const char* name : {"missing", "text"}) {
        SCOPED_TRACE(name);
        Settings settings;
        EXPECT_FALSE(settings.Load(BEntry(Path(name).c_str())));
        // Only the counter proves this: Unarchive on an empty message would leave the title at its
        // default too.
        EXPECT_EQ(settings.unarchivedCalls, 0);
        EXPECT_EQ(settings.title, "untitled");
    }
}

// Save does not keep the earlier file when Archive refuses: the 12 old bytes are gone and the size
// is 0.
TEST_F(TArchivableTest, RefusingArchiveLeavesAnEmptyFile) {
    std::ofstream(Path("settings"), std::ios::binary) << "old contents";
    Settings settings;
    settings.archiveSucceeds = false;
    EXPECT_FALSE(settings.Save(BEntry(Path("settings").c_str())));
    EXPECT_EQ(settings.archivedCalls, 1);
    ASSERT_TRUE(fs::exists(Path("settings")));
    EXPECT_EQ(fs::file_size(Path("settings")), 0u);

    // A folder in the way cannot be opened, so Archive is never asked.
    fs::create_directory(Path("folder"));
    Settings blocked;
    EXPECT_FALSE(blocked.Save(BEntry(Path("folder").c_str())));
    EXPECT_EQ(blocked.archivedCalls, 0);

    // The base class archives an empty message with command code 0.
    vornak::TArchivable plain;
    ASSERT_TRUE(plain.Save(BEntry(Path("plain").c_str())));
    EXPECT_EQ(Contents("plain"), flat(BMessage()));
    EXPECT_TRUE(plain.Load(BEntry(Path("plain").c_str())));
}

TEST(TArchivableFinders, FailuresLeaveTheOutputAsItWas) {
    BMessage message;
    message.AddInt32("one", 11);
    message.AddString("text", "value");
    message.AddData("blob", B_RAW_TYPE, "\x01\x02\x03", 3);
    vornak::TArchivable finders;

    // The output starts at -1, a value the message does not hold, so a failed find that wrote
    // anything would show. "one" has a single value, so index 1 is already past its end.
    const struct {
        const char* name;
        int32 index;
        status_t status;
        int32 after;
    } int32Cases[] = {
        {"one", 0, B_OK, 11},
        {"missing", 0, B_NAME_NOT_FOUND, -1},
        {"text", 0, B_BAD_TYPE, -1},
        {"one", 1, B_BAD_INDEX, -1},
    };
    for (const auto& c : int32Cases) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(c.index));
        int32 value = -1;
        EXPECT_EQ(finders.FindInt32(message, c.name, c.index, &value), c.status);
        EXPECT_EQ(value, c.after);
    }
    int32 single = -1;
    EXPECT_EQ(finders.FindInt32(message, "one", &single), B_OK);
    EXPECT_EQ(single, 11);

    std::string text = "previous";
    EXPECT_EQ(finders.FindString(message, "one", &text), B_BAD_TYPE);
    EXPECT_EQ(text, "previous");
    const char* pointer = "kept";
    EXPECT_EQ(finders.FindString(message, "missing", &pointer), B_NAME_NOT_FOUND);
    EXPECT_STREQ(pointer, "kept");
    EXPECT_EQ(finders.FindString(message, "text", &pointer), B_OK);
    EXPECT_STREQ(pointer, "value");

    // Filled beforehand, so that a failed find that cleared or replaced the message would be
    // noticed.
    BMessage nested('keep');
    nested.AddBool("inner", true);
    EXPECT_EQ(finders.FindMessage(message, "one", &nested), B_BAD_TYPE);
    EXPECT_EQ(nested.what, uint32('keep'));
    EXPECT_FALSE(nested.IsEmpty());

    const void* data = &message;
    // Both outputs start with values a successful find could not give: no blob has a size of -7.
    ssize_t numBytes = -7;
    EXPECT_EQ(finders.FindData(message, "blob", B_INT32_TYPE, &data, &numBytes), B_BAD_TYPE);
    EXPECT_EQ(data, &message);
    EXPECT_EQ(numBytes, -7);
    EXPECT_EQ(finders.FindData(message, "blob", B_RAW_TYPE, 0, &data, &numBytes), B_OK);
    EXPECT_EQ(numBytes, 3);
    EXPECT_EQ(memcmp(data, "\x01\x02\x03", 3), 0);
}

} // namespace
