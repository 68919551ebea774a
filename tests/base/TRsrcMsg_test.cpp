/*
 * Looking up flattened messages by name, from one of three places: a file set with SetTo, the
 * resources passed to the call, or the running program's own resources. In a file the names are
 * fields of one container message; in resources each message is a raw entry of its own. While a
 * file is set it alone is searched, until Unset brings the resources back. The last test needs a
 * separate program, because it changes that program's own resources.
 */
#include <base/TRsrcMsg.h>

#include <storage/Entry.h>
#include <storage/Resources.h>
#include <support/Errors.h>
#include <support/TypeConstants.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/message_bytes.h>
#include <tests/support/run_program.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

BMessage text_message(uint32 what, const char* text) {
    BMessage message(what);
    message.AddString("text", text);
    return message;
}

std::string text_of(const BMessage& message) {
    const char* text = "";
    message.FindString("text", &text);
    return text;
}

using TRsrcMsgTest = TempFolderTest;

TEST_F(TRsrcMsgTest, MessagesFromResources) {
    const std::string greeting = flat(text_message('GRET', "hello"));
    MakeFile("rsrc", "");
    BResources resources(Path("rsrc").c_str());
    ASSERT_EQ(resources.AddResource(B_RAW_TYPE, 1, greeting.data(), greeting.size(), "greeting"), B_OK);
    // The same valid bytes as "greeting" under another type code: the lookup must go by type as
    // well as by name.
    ASSERT_EQ(resources.AddResource('CSTR', 2, greeting.data(), greeting.size(), "typed"), B_OK);
    ASSERT_EQ(resources.AddResource(B_RAW_TYPE, 3, "not a message", 13, "garbage"), B_OK);
    // A flattened message cut short must not be read past its resource.
    ASSERT_EQ(resources.AddResource(B_RAW_TYPE, 4, greeting.data(), greeting.size() - 3, "cut"), B_OK);

    vornak::TRsrcMsg source;
    BMessage message;
    ASSERT_TRUE(source.GetMessage("greeting", &message, &resources));
    EXPECT_EQ(flat(message), greeting);
    for (const char* name : {"typed", "garbage", "cut", "missing"}) {
        SCOPED_TRACE(name);
        // A new message for each name, so nothing from an earlier lookup can carry over.
        BMessage other;
        EXPECT_FALSE(source.GetMessage(name, &other, &resources));
    }
}

TEST_F(TRsrcMsgTest, MessagesFromAFileAndBackToResources) {
    MakeFile("rsrc", "");
    BResources resources(Path("rsrc").c_str());
    const std::string inResources = flat(text_message('RSRC', "resource"));
    ASSERT_EQ(resources.AddResource(B_RAW_TYPE, 1, inResources.data(), inResources.size(), "only"), B_OK);

    vornak::TRsrcMsg source;
    BMessage message;
    // SetTo accepts a path where nothing exists yet; the file is first needed when a message is
    // asked for.
    ASSERT_TRUE(source.SetTo(BEntry(Path("container").c_str())));
    // No file yet: nothing is found, and resources are no fallback.
    EXPECT_FALSE(source.GetMessage("only", &message, &resources));

    BMessage container;
    BMessage first = text_message('FRST', "first");
    container.AddMessage("item", &first);
    MakeFile("container", flat(container));
    ASSERT_TRUE(source.GetMessage("item", &message, &resources));
    EXPECT_EQ(text_of(message), "first");
    EXPECT_FALSE(source.GetMessage("only", &message, &resources));

    // Each call reads the file afresh.
    BMessage replaced;
    BMessage second = text_message('SCND', "second");
    replaced.AddMessage("item", &second);
    MakeFile("container", flat(replaced));
    // Null resources do no harm here, since the file is the source.
    ASSERT_TRUE(source.GetMessage("item", &message, nullptr));
    EXPECT_EQ(message.what, uint32('SCND'));

    MakeFile("container", "garbage instead of a message");
    EXPECT_FALSE(source.GetMessage("item", &message, nullptr));

    // The container still holds garbage at this point, so the success below can only come from the
    // resources.
    ASSERT_TRUE(source.Unset());
    ASSERT_TRUE(source.GetMessage("only", &message, &resources));
    EXPECT_EQ(text_of(message), "resource");
}

TEST_F(TRsrcMsgTest, WithoutResourcesGivenTheApplicationsOwnAreUsed) {
    const std::string copy = Path("probe");
    // The resource is added to the program file itself, so a copy is used and the built probe
    // stays without one.
    fs::copy_file(RSRCMSG_PROBE, copy);
    EXPECT_EQ(run({copy, "greeting"}), std::make_pair(1, std::string("none\n")));
    {
        // The inner block closes the resource file before the probe starts again and reads it.
        BResources resources(copy.c_str());
        const std::string greeting = flat(text_message('GRET', "built in"));
        ASSERT_EQ(resources.AddResource(B_RAW_TYPE, 1, greeting.data(), greeting.size(), "greeting"), B_OK);
    }
    // The probe prints the command code as characters, then the text, and exits with 0; a name it
    // cannot find gives "none" and 1.
    EXPECT_EQ(run({copy, "greeting"}), std::make_pair(0, std::string("GRET built in\n")));
    EXPECT_EQ(run({copy, "other"}), std::make_pair(1, std::string("none\n")));
}

} // namespace
