// Encrypted archives and volume sets through the real add-on and the real translators: the add-on asks
// the host for a password and keeps the one that worked, tells a wrong one and stops after three; a
// set is listed once from its lead and its other volumes are declined without a word.

#include <tests/plugin/addon_fixture.h>
#include <tests/support/rar4_volumes.h>

#include <app/Message.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>

namespace fs = std::filesystem;

namespace {

// One kMsgPasswordNeeded as the host received it.
struct Ask {
    std::string archive;
    // Stays 0 when the message carries no attempt number, which no real question matches: the
    // tests expect the count to start at 1.
    int32 attempt = 0;
    std::string reason;
};

// A host that answers the add-on's password questions from a list; an empty answer gives none.
class AnsweringHandler : public RecordingHandler {
public:
    // Runs in the looper's thread while the test thread waits or reads. Password questions are
    // kept apart in fAsks and do not reach the base class, so they do not show up in Messages() or
    // shift the positions the tests take from it.
    void MessageReceived(BMessage* message) override {
        if (message->what != kMsgPasswordNeeded) {
            RecordingHandler::MessageReceived(message);
            return;
        }
        Ask ask;
        const char* text = nullptr;
        if (message->FindString(kFileNameField, &text) == B_OK)
            ask.archive = text;
        message->FindInt32(kAttemptField, &ask.attempt);
        if (message->FindString(kReasonField, &text) == B_OK)
            ask.reason = text;
        // Without kPasswordField the reply means that the host gave no password. That is what goes
        // back for an empty answer, and also once the list has run out.
        BMessage reply(kMsgPasswordReply);
        {
            // The lock covers only the two lists and is released before the reply is sent.
            std::lock_guard<std::mutex> lock(fLock);
            fAsks.push_back(ask);
            if (!fAnswers.empty()) {
                if (!fAnswers.front().empty())
                    reply.AddString(kPasswordField, fAnswers.front().c_str());
                fAnswers.pop_front();
            }
        }
        message->SendReply(&reply);
    }
    // Replaces the answers still waiting rather than adding to them, so call it before the request
    // that may raise a question.
    void Answer(std::deque<std::string> answers) {
        std::lock_guard<std::mutex> lock(fLock);
        fAnswers = std::move(answers);
    }
    // Returns a copy made under the lock, so the caller can look through it while further messages
    // arrive.
    std::vector<Ask> Asks() {
        std::lock_guard<std::mutex> lock(fLock);
        return fAsks;
    }

private:
    // Guards fAnswers and fAsks, which the looper's thread and the test thread both use.
    std::mutex fLock;
    std::deque<std::string> fAnswers;
    std::vector<Ask> fAsks;
};

class ProtectedSetAddonTest : public AddonTest {
protected:
    void SetUp() override {
        AddonTest::SetUp();
        answering = new AnsweringHandler;
        // A looper must be locked while handlers are added to it or removed from it.
        looper->Lock();
        looper->AddHandler(answering);
        looper->Unlock();
        // From here the plugin addresses this handler instead of the fixture's own one, so the
        // helpers below read their messages from `answering`.
        plugin->hostHandler = answering;
        files = root / "music";
        fs::create_directories(files);
        WriteFile("music/01 intro.wav", kIntro);
        WriteFile("music/02 long.flac", kLong);
    }
    void TearDown() override {
        // The order matters: the plugin goes first because it holds a pointer to the handler, then
        // the handler leaves the looper and is deleted, and only then does the base class take
        // down its own part.
        DestroyPlugin();
        looper->Lock();
        looper->RemoveHandler(answering);
        looper->Unlock();
        delete answering;
        AddonTest::TearDown();
    }

    // Works inside the music folder, so that archives store bare names such as "01 intro.wav" and
    // volumes land beside each other.
    void Run(const std::string& command) {
        ASSERT_EQ(0, std::system(("cd '" + files.string() + "' && " + command + " >/dev/null 2>&1").c_str()))
            << command;
    }

    // Offers path as a host does and returns the entry paths posted, once its listing has ended.
    std::vector<std::string> Offer(const fs::path& path) {
        // Messages pile up over the whole test. The count taken here marks where this offer's own
        // begin.
        const size_t before = answering->Messages().size();
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        // Entries are posted while the listing thread runs. Once it is gone, Flush lets the
        // messages still queued arrive before they are read.
        EXPECT_TRUE(WaitUntil(ListingsEnded));
        answering->Flush();
        std::vector<std::string> paths;
        const std::vector<PostedMessage> messages = answering->Messages();
        for (size_t i = before; i < messages.size(); ++i) {
            if (messages[i].what == kMsgAddEntry)
                paths.push_back(messages[i].fileName);
        }
        // Admission, as the host does on each arrival.
        for (const std::string& entry : paths)
            EXPECT_TRUE(plugin->IsOur(entry.c_str()));
        return paths;
    }
    // find_thread returns a negative error when no thread bears the name.
    static bool ListingsEnded() { return find_thread(kListingThreadName) < 0; }

    // Extracts an entry as the host does when its turn comes: the file is there afterwards, or not.
    std::string Play(const std::string& entry) {
        // The answer is false whether extraction worked or not, so only the file's presence tells
        // the two apart. The entry must have been admitted before, as Offer does.
        EXPECT_FALSE(plugin->IsOur(entry.c_str()));
        return fs::exists(entry) ? ReadFile(entry) : std::string("(none)");
    }

    // Covers the whole test so far, not just the last step. Only the file name is kept, so equal
    // entries of two archives read alike.
    std::vector<std::string> Failures() {
        answering->Flush();
        std::vector<std::string> reasons;
        for (const PostedMessage& message : answering->Messages(kMsgEntryFailed))
            reasons.push_back(fs::path(message.fileName).filename().string() + ": " + message.reason);
        return reasons;
    }

    const std::string kIntro = std::string(3000, 'i');
    // A generator with a fixed seed gives the same bytes in each run, with no repetition for a
    // compressor to use. The top byte of the state is taken: from 7 the first state is 3429651764
    // after wrapping at 32 bits, which gives 0xCC. At 153,600 bytes it has to span several volumes
    // of 40,000.
    const std::string kLong = [] {
        std::string bytes(150 * 1024, '\0');
        uint32 state = 7;
        for (char& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        return bytes;
    }();
    fs::path files;
    // Owned by the fixture: made in SetUp, deleted in TearDown once the looper has let go of it.
    AnsweringHandler* answering = nullptr;
};

TEST_F(ProtectedSetAddonTest, APasswordIsAskedOnceAWrongOneIsToldAndTheOneThatWorkedIsKept) {
    Run("zip -q -P sesame album.zip '01 intro.wav' '02 long.flac'");
    const fs::path archive = files / "album.zip";
    // The first answer is wrong and the second right. A third question would find the list empty,
    // and would still be counted.
    answering->Answer({"open barley", "sesame"});
    std::vector<std::string> entries = Offer(archive);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kIntro, Play(entries[0]));
    EXPECT_EQ(kLong, Play(entries[1]));
    const std::vector<Ask> asks = answering->Asks();
    // Two questions for two entries played: the second entry needed no question of its own. The
    // wrong try is told only in the next question's reason, not as a failed entry.
    ASSERT_EQ(2u, asks.size());
    EXPECT_EQ(archive.string(), asks[0].archive);
    EXPECT_EQ(1, asks[0].attempt);
    EXPECT_EQ("", asks[0].reason);
    EXPECT_EQ(2, asks[1].attempt);
    EXPECT_EQ(kReasonWrongPassword, asks[1].reason);
    EXPECT_TRUE(Failures().empty());
}

TEST_F(ProtectedSetAddonTest, ThreeWrongAnswersFailTheArchiveAndNoAnswerAsksNoMore) {
    Run("zip -q -P sesame album.zip '01 intro.wav' '02 long.flac'");
    Run("zip -q -P sesame other.zip '01 intro.wav' '02 long.flac'");
    // Three wrong passwords use up the album's attempts, and the empty one is left for the other
    // archive. The album therefore has to be played first.
    answering->Answer({"one", "two", "three", ""});
    std::vector<std::string> album = Offer(files / "album.zip");
    std::vector<std::string> other = Offer(files / "other.zip");
    ASSERT_EQ(2u, album.size());
    ASSERT_EQ(2u, other.size());
    for (const std::string& entry : album)
        EXPECT_EQ("(none)", Play(entry));
    for (const std::string& entry : other)
        EXPECT_EQ("(none)", Play(entry));
    // Three asks for the album, then one for the other archive, which the host left unanswered.
    EXPECT_EQ(4u, answering->Asks().size());
    EXPECT_EQ((std::vector<std::string>{"01 intro.wav: wrong password", "02 long.flac: wrong password",
                                        "01 intro.wav: " + std::string(kReasonEncrypted),
                                        "02 long.flac: " + std::string(kReasonEncrypted)}),
              [&] {
                  std::vector<std::string> causes;
                  // Keeps the name and the cause and drops any detail after them. For "01
                  // intro.wav: ..." the first separator is at 12, so the search for the second
                  // starts at 14; if there is none, the whole text stays.
                  for (const std::string& failure : Failures())
                      causes.push_back(failure.substr(0, failure.find(": ", failure.find(": ") + 2)));
                  return causes;
              }());
}

TEST_F(ProtectedSetAddonTest, AHostThatDoesNotKnowTheQuestionLosesOnlyTheEntries) {
    // Offer and Failures read from `answering`, so this test goes through the same steps by hand
    // on the fixture's handler.
    plugin->hostHandler = handler;
    Run("zip -q -P sesame album.zip '01 intro.wav'");
    const size_t before = handler->Messages().size();
    EXPECT_FALSE(plugin->IsOur((files / "album.zip").c_str()));
    ASSERT_TRUE(WaitUntil([&] { return ListingsEnded(); }));
    handler->Flush();
    std::vector<std::string> entries;
    for (const PostedMessage& message : handler->Messages(kMsgAddEntry))
        entries.push_back(message.fileName);
    ASSERT_EQ(1u, entries.size());
    // The first call admits the entry, the second asks for its extraction, which is why the same
    // call is expected to give different answers.
    EXPECT_TRUE(plugin->IsOur(entries[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(entries[0].c_str()));
    EXPECT_FALSE(fs::exists(entries[0]));
    handler->Flush();
    std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(kReasonEncrypted, failure_cause(failed[0].reason));
    EXPECT_GT(handler->Messages().size(), before);
}

TEST_F(ProtectedSetAddonTest, SevenZipEncryptionIsToldOnceForTheArchive) {
    Run("7z a -psesame album.7z '01 intro.wav' '02 long.flac'");
    // No entry is listed, so the failure bears the archive's own name, and no password is asked
    // for since none would help.
    EXPECT_TRUE(Offer(files / "album.7z").empty());
    EXPECT_EQ((std::vector<std::string>{"album.7z: encrypted: 7z encryption is not supported here"}),
              Failures());
    EXPECT_TRUE(answering->Asks().empty());
}

// A folder played: every file is offered in name order; each set is listed once, from its lead.
TEST_F(ProtectedSetAddonTest, AFolderOfSetsListsEachSetOnceAndDeclinesTheOtherVolumesQuietly) {
    rar4::write_volumes(files.string(), "rar", {{"01 intro.wav", kIntro}, {"02 long.flac", kLong}}, 40000);
    rar4::write_volumes(files.string(), "old", {{"01 intro.wav", kIntro}, {"02 long.flac", kLong}}, 40000,
                        rar4::Naming::kOldStyle);
    // Stored without compression, as is the zip below, so that the 156,600 bytes of content really
    // spread over several volumes.
    Run("7z a -mx0 -v40k split.7z '01 intro.wav' '02 long.flac'");
    Run("zip -q -0 -s 64k spanned.zip '01 intro.wav' '02 long.flac'");
    // The two tools above read these files from disk. They go now, so that only volumes are
    // offered.
    fs::remove(files / "01 intro.wav");
    fs::remove(files / "02 long.flac");
    std::vector<fs::path> offered;
    for (const auto& entry : fs::directory_iterator(files))
        offered.push_back(entry.path());
    // A directory iterator gives no fixed order. Sorted, spanned.z01 comes before its lead
    // spanned.zip, while rar.part1.rar comes before the volumes it leads.
    std::sort(offered.begin(), offered.end());
    ASSERT_GE(offered.size(), 14u);
    std::map<std::string, std::vector<std::string>> listed;
    for (const fs::path& path : offered) {
        std::vector<std::string> entries = Offer(path);
        if (!entries.empty())
            listed[path.filename().string()] = entries;
    }
    EXPECT_EQ((std::vector<std::string>{"old.rar", "rar.part1.rar", "spanned.zip", "split.7z.001"}), [&] {
        std::vector<std::string> names;
        for (const auto& [name, entries] : listed)
            names.push_back(name);
        return names;
    }());
    for (const auto& [name, entries] : listed) {
        SCOPED_TRACE(name);
        ASSERT_EQ(2u, entries.size());
        // Played in reverse, so an entry that starts further into the set has to come out without
        // the one before it.
        EXPECT_EQ(kLong, Play(entries[1]));
        EXPECT_EQ(kIntro, Play(entries[0]));
    }
    EXPECT_TRUE(Failures().empty());
    EXPECT_EQ(answering->Messages(kMsgArchiveFound).size(), 4u);
}

TEST_F(ProtectedSetAddonTest, AMissingVolumeIsNamedOnce) {
    const std::vector<std::string> volumes = rar4::write_volumes(
        files.string(), "set", {{"01 intro.wav", kIntro}, {"02 long.flac", kLong}}, 40000);
    // Four volumes at least, so that the one removed lies in the middle and volumes[3] exists for
    // the later offer.
    ASSERT_GE(volumes.size(), 4u);
    fs::remove(volumes[2]);
    std::vector<std::string> entries = Offer(volumes[0]);
    // The long entry's header is in the first volume: it is listed, and fails when it plays.
    ASSERT_EQ(2u, entries.size());
    // The 3,000 bytes of the intro fit in the first volume, so the gap at the third does not touch
    // it.
    EXPECT_EQ(kIntro, Play(entries[0]));
    EXPECT_EQ("(none)", Play(entries[1]));
    EXPECT_EQ((std::vector<std::string>{"02 long.flac: missing volume: set.part3.rar"}), Failures());

    // Without its lead, the second volume says what is missing; the later ones say nothing.
    fs::remove(volumes[0]);
    EXPECT_TRUE(Offer(volumes[1]).empty());
    EXPECT_TRUE(Offer(volumes[3]).empty());
    EXPECT_EQ("set.part2.rar: missing volume: set.part1.rar", Failures().back());
    // One failure from the long entry and one from the second volume; the fourth volume added
    // none.
    EXPECT_EQ(2u, Failures().size());
}

} // namespace
