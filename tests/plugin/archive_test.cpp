// Archive expansion: which files are taken for archives, the order and content of 903 and 902, the
// pending count, and listing threads that fail, throw or outlive their welcome.

#include <tests/plugin/addon_fixture.h>

#include <cmath>

namespace fs = std::filesystem;

TEST_F(AddonTest, OrdinaryFileIsDeclinedSilently) {
    const std::string song = WriteFile("music/song.wav", "RIFF....WAVEfmt not an archive");
    EXPECT_FALSE(plugin->IsOur(song.c_str()));
    EXPECT_FALSE(plugin->IsOur((root / "missing.zip").c_str()));
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages().empty());
    EXPECT_EQ(translator->ListCalls(), 0);
}

TEST_F(AddonTest, ArchiveIsAnnouncedThenListedInEntryOrder) {
    const std::string archive =
        WriteArchive("music/album.kar", {"a.mp3\tA", "cd/a.mp3\tB", "b.ogg\tC", "folder/\t"});
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    ASSERT_TRUE(handler->WaitFor(5));

    const std::string prefix = Harbo()->workFolder + archive.substr(1);
    const std::vector<PostedMessage> messages = handler->Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].what, kMsgArchiveFound);
    EXPECT_EQ(messages[0].fileName, archive);
    const char* expected[] = {"/0/a.mp3", "/1/a.mp3", "/2/b.ogg", "/3/"};
    const char* inArchive[] = {"a.mp3", "cd/a.mp3", "b.ogg", "folder/"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(messages[i + 1].what, kMsgAddEntry);
        EXPECT_EQ(messages[i + 1].fileName, prefix + expected[i]);
        EXPECT_EQ(messages[i + 1].entryPath, inArchive[i]);
    }
    EXPECT_EQ(Pending(), 4);
    // Listing touches no disk: the work folder does not exist yet.
    EXPECT_FALSE(fs::exists(Harbo()->workFolder));
}

TEST_F(AddonTest, EntryIndexIsPlainDecimal) {
    std::vector<std::string> lines;
    for (int i = 0; i < 11; ++i)
        lines.push_back("t" + std::to_string(i) + ".ogg\tx");
    const std::vector<std::string> paths = ListArchive(WriteArchive("long.kar", lines), 11);
    ASSERT_EQ(paths.size(), 11u);
    EXPECT_EQ(paths[9], Harbo()->workFolder + (root / "long.kar").string().substr(1) + "/9/t9.ogg");
    EXPECT_EQ(paths[10], Harbo()->workFolder + (root / "long.kar").string().substr(1) + "/10/t10.ogg");
}

TEST_F(AddonTest, ArchiveWhosePathHoldsTheWorkFolderTextElsewhereIsStillAnArchive) {
    const std::string archive = WriteArchive("x" + Harbo()->workFolder + "inner.kar", {"a.mp3\tA"});
    EXPECT_EQ(ListArchive(archive, 1).size(), 1u);
    EXPECT_EQ(handler->Messages()[0].what, kMsgArchiveFound);
}

TEST_F(AddonTest, EachOfferListsAgainAndCountsAgain) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    const std::vector<std::string> first = ListArchive(archive, 2);
    const std::vector<std::string> second = ListArchive(archive, 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Pending(), 4);
}

TEST_F(AddonTest, FailedListingPostsTheAnnouncementAndWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::string reason;
        TArchiveFailure failure;
    };
    const Case cases[] = {
        {"no entry field", {"#nolist", "a.mp3\tA"}, kReasonNoEntries, {kCauseNoEntries}},
        {"nothing listed", {}, kReasonNoEntries, {kCauseNoEntries}},
        {"translator throws", {"#throw", "a.mp3\tA"}, kReasonNotArchive, {kCauseNotArchive}},
        {"translator says why and its cause",
         {"#error truncated archive: at byte 12", "#cause 4", "a.mp3\tA"},
         "truncated archive: at byte 12",
         {kCauseTruncated, "at byte 12"}},
        // A translator that gives no cause: its text goes on as it is.
        {"translator says only why",
         {"#error truncated archive: at byte 12", "a.mp3\tA"},
         "truncated archive: at byte 12",
         {kCauseUnknown, "truncated archive: at byte 12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = WriteArchive(std::string(c.name) + ".kar", c.script);
        const size_t before = handler->Messages().size();
        EXPECT_FALSE(plugin->IsOur(archive.c_str()));
        ASSERT_TRUE(handler->WaitFor(before + 2));
        // The process is still here, and the archive got its 903, then a 904 with the reason.
        const std::vector<PostedMessage> messages = handler->Messages();
        ASSERT_EQ(messages.size(), before + 2);
        EXPECT_EQ(messages[before].what, kMsgArchiveFound);
        EXPECT_EQ(messages[before + 1].what, kMsgEntryFailed);
        EXPECT_EQ(messages[before + 1].fileName, archive);
        EXPECT_EQ(messages[before + 1].reason, c.reason);
        EXPECT_EQ(messages[before + 1].failure.cause, c.failure.cause);
        EXPECT_EQ(messages[before + 1].failure.detail, c.failure.detail);
    }
    EXPECT_EQ(Pending(), 0);
}

// A listing that fails part way (an archive cut short) still gave the entries before the failure:
// they are posted and counted, and the archive's failure follows them.
TEST_F(AddonTest, AListingThatFailsPartWayPostsItsEntriesThenWhy) {
    const std::string why = std::string(kReasonTruncated) + ": after entry 2";
    const std::string archive = WriteArchive("cut.kar", {"#cut " + why, "a.mp3\tA", "b.mp3\tB"});
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    ASSERT_TRUE(handler->WaitFor(4));
    const std::vector<PostedMessage> messages = handler->Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].what, kMsgArchiveFound);
    EXPECT_EQ(messages[1].what, kMsgAddEntry);
    EXPECT_EQ(messages[2].what, kMsgAddEntry);
    EXPECT_EQ(messages[3].what, kMsgEntryFailed);
    EXPECT_EQ(messages[3].fileName, archive);
    EXPECT_EQ(messages[3].reason, why);
    EXPECT_EQ(Pending(), 2);
}

TEST_F(AddonTest, AHostThatAdmitsOnlyOnceTheListingEndedStillGetsEveryEntry) {
    // Far more entries than the listing lets wait for admission: it waits for this host a moment,
    // then posts the rest all the same.
    std::vector<std::string> lines;
    for (int i = 0; i < 6000; i++)
        lines.push_back("t" + std::to_string(i) + ".mp3\tx");
    const std::string archive = WriteArchive("many.kar", lines);
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    ASSERT_TRUE(handler->WaitFor(lines.size() + 1));
    const std::vector<PostedMessage> entries = handler->Messages(kMsgAddEntry);
    ASSERT_EQ(entries.size(), lines.size());
    const std::string prefix = Harbo()->workFolder + archive.substr(1);
    for (size_t i = 0; i < entries.size(); i += 997)
        EXPECT_EQ(entries[i].fileName, prefix + "/" + std::to_string(i) + "/t" + std::to_string(i) + ".mp3");
    EXPECT_EQ(Pending(), int32(lines.size()));
}

TEST_F(AddonTest, WithoutHostHandlerTheCountStillRises) {
    plugin->hostHandler = nullptr;
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA", "b.mp3\tB", "c.mp3\tC"});
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    EXPECT_TRUE(WaitUntil([&] { return Pending() == 3; }));
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages().empty());
}

TEST_F(AddonTest, DestructorWaitsForASlowListingThread) {
    const std::string archive = WriteArchive("slow.kar", {"#sleep 300", "a.mp3\tA", "b.mp3\tB"});
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    // Let the thread get into the translator before the host gives the plug-in up.
    ASSERT_TRUE(WaitUntil([&] { return translator->ActiveCalls() == 1; }));
    DestroyPlugin();
    // Once the destructor has returned, the listing thread has left the translator, and a plug-in that
    // is gone posts nothing more.
    EXPECT_EQ(translator->ActiveCalls(), 0);
    const std::vector<PostedMessage> messages = handler->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, kMsgArchiveFound);
}

// FindTreater's choice, seen through which translator is asked for the list.
TEST_F(AddonTest, TranslatorWithStrictlyGreatestCapabilityServesTheArchive) {
    struct Case {
        std::vector<float> capabilities;
        int chosen; // -1: none, the file is declined
    };
    // Not a number is never greater than the best so far.
    const Case cases[] = {
        {{0.5f, 0.5f}, 0}, {{0.3f, 0.7f, 0.7f}, 1},    {{0.0f}, -1}, {{-1.0f, 0.0f}, -1},
        {{}, -1},          {{std::nanf(""), 0.4f}, 1},
    };
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    DestroyPlugin();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.capabilities));
        BTranslatorRoster roster;
        std::vector<ScriptedTranslator*> translators;
        for (float capability : c.capabilities) {
            translators.push_back(new ScriptedTranslator("t", "t", capability));
            roster.AddTranslator(translators.back());
        }
        CreatePlugin();
        Harbo()->roster = &roster;
        const size_t before = handler->Messages().size();
        EXPECT_FALSE(plugin->IsOur(archive.c_str()));
        if (c.chosen >= 0) {
            EXPECT_TRUE(handler->WaitFor(before + 2));
        }
        DestroyPlugin();
        for (size_t i = 0; i < translators.size(); ++i)
            EXPECT_EQ(translators[i]->ListCalls(), int(i) == c.chosen ? 1 : 0) << "translator " << i;
        for (ScriptedTranslator* t : translators)
            t->Release();
    }
    // Only the archives that found a translator were announced.
    size_t announced = 0;
    for (const PostedMessage& message : handler->Messages())
        announced += message.what == kMsgArchiveFound;
    EXPECT_EQ(announced, 3u);
}
