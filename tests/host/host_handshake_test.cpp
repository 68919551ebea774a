// The host's side of the archive handshake, driven through the real host code with a fake archive
// add-on and the real decoder add-on: each 902 admitted once and in order, extraction asked before
// decoding, listings waited for, Cleanup at the end.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <host/TTerminalReport.h>
#include <host/outcome_text.h>
#include <kernel/OS.h>
#include <plugin/api/archive_protocol.h>
#include <tests/host/TRecordingObserver.h>
#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using ResetFunc = void (*)(const char*, int64);
using LogFunc = const char* (*)();

// Records what the host hands a sink; can raise the stop flag on the first buffer.
class TRecordingSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct&, int number, int, const std::string& name, std::string&) override {
        events.push_back("open " + std::to_string(number) + " " + name);
        return B_OK;
    }
    status_t Write(const char*, int size, std::string&) override {
        bytes += size;
        if (stopOnWrite != nullptr) {
            stopOnWrite->store(true);
        }
        return B_OK;
    }
    status_t Close(bool complete, std::string&) override {
        events.push_back(complete ? "close complete" : "close incomplete");
        return B_OK;
    }
    void Pause(bool pause) override { events.push_back(pause ? "pause" : "resume"); }
    const char* Verb() const override { return "recorded"; }

    std::vector<std::string> events;
    long bytes = 0;
    std::atomic<bool>* stopOnWrite = nullptr;
};

class HostHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        work = dir / "work/";
        std::string error;
        ASSERT_EQ(loader.Load(FAKE_ARCHIVE_PATH, error), B_OK) << error;
        ASSERT_EQ(loader.Load(SNDFILE_DECODER_PATH, error), B_OK) << error;
        void* image = dlopen(FAKE_ARCHIVE_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(image, nullptr);
        reset = reinterpret_cast<ResetFunc>(dlsym(image, "fake_archive_reset"));
        log = reinterpret_cast<LogFunc>(dlsym(image, "fake_archive_log"));
        dlclose(image);
        ASSERT_TRUE(reset != nullptr && log != nullptr);
        // The listing thread pauses before every entry, so a host that does not wait for it
        // loses entries.
        reset(work.c_str(), 5000);
        player = std::make_unique<THostPlayer>();
        ASSERT_EQ(player->InitCheck(), B_OK);
        player->SetPlugins(loader.Plugins());
        // What a user of kestrune-play would read, and the same events as data.
        player->Subscribe(&report);
        player->Subscribe(&record);

        tone = dir / "a.wav";
        flac = dir / "b.flac";
        text = dir / "notes.txt";
        TToneSpec tone_settings;
        tone_settings.seconds = 0.2;
        ASSERT_TRUE(write_tone(tone, tone_settings, error)) << error;
        tone_settings.format = TToneFormat::kFlac;
        ASSERT_TRUE(write_tone(flac, tone_settings, error)) << error;
        write_text(text, "no audio here\n");
    }

    void TearDown() override {
        // The add-on objects go before the looper they post to.
        loader.UnloadAll();
        player.reset();
    }

    std::string Manifest(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& items) {
        std::string body;
        for (const auto& [entry, source] : items) {
            body += entry + "\t" + source + "\n";
        }
        write_text(dir / name, body);
        return dir / name;
    }

    // The virtual entry path of entry index of archive.
    std::string Entry(const std::string& archive, int index, const std::string& name) {
        return work + archive.substr(1) + "/" + std::to_string(index) + "/" + name;
    }

    std::vector<std::string> PlaylistPaths() {
        std::vector<std::string> paths;
        for (const TTrack& track : player->Playlist()) {
            paths.push_back(track.path);
        }
        return paths;
    }

    ScopedTempFolder dir;
    std::string work, tone, flac, text;
    std::ostringstream out, err;
    TTerminalReport report{out, err, false};
    TRecordingObserver record;
    TAddOnLoader loader;
    std::unique_ptr<THostPlayer> player;
    ResetFunc reset = nullptr;
    LogFunc log = nullptr;
};

TEST_F(HostHandshake, EntriesAreAdmittedOnceThenExtractedBeforeDecoding) {
    const std::string arc = Manifest(
        "album.fakearc",
        {{"CD1/a.wav", tone}, {"CD2/a.wav", tone}, {"b.flac", flac}, {"notes.dat", text}, {"Bonus/", ""}});
    const std::vector<std::string> entries = {Entry(arc, 0, "a.wav"), Entry(arc, 1, "a.wav"),
                                              Entry(arc, 2, "b.flac"), Entry(arc, 3, "notes.dat"),
                                              Entry(arc, 4, "")};
    player->OfferFile(arc, true);
    // Natural order of the in-archive paths, the archive's own files before its folders'; the folder
    // entry is no track.
    EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{entries[2], entries[3], entries[0], entries[1]}));
    std::string expected = "IsOur " + arc + "\n";
    for (const std::string& entry : entries) {
        expected += "admit " + entry + "\n";
    }
    // An entry whose name tells nothing of its kind is extracted once, for the add-on to tell whether
    // it is an archive; nothing else is extracted yet.
    expected += "extract " + entries[3] + "\n";
    EXPECT_EQ(log(), expected) << "one admission per 902, in arrival order, only notes.dat extracted";

    TNullSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(player->Stats().played, 3);
    EXPECT_EQ(player->Stats().skipped, 2) << "the unknown file and the folder entry\n" << err.str();
    EXPECT_EQ(player->Stats().failed, 0) << err.str();
    EXPECT_EQ(player->ExitStatus(), 0);
    EXPECT_NE(err.str().find("02/04  notes.dat: skipped, no add-on plays it"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("Bonus"), std::string::npos) << "a folder entry is told only with -v";
    // Each entry is extracted by the archive add-on right before the decoder gets it (notes.dat is
    // there already); the archive add-on is never asked to play.
    for (int i : {2, 3, 0, 1}) {
        expected += (i == 3 ? "exists " : "extract ") + entries[i] + "\n";
    }
    EXPECT_EQ(log(), expected);

    player->CleanupPlugins();
    EXPECT_EQ(log(), expected + "Cleanup\n");
    EXPECT_FALSE(std::filesystem::exists(work));
}

// A picture is no track: it is never extracted unless a front end asks for covers, and then the
// track's start names it as a file.
TEST_F(HostHandshake, ACoverIsExtractedOnlyWhenAFrontEndAsksForIt) {
    const std::string arc = Manifest("album.fakearc", {{"Album/1.wav", tone},
                                                       {"Album/Folder.jpg", text},
                                                       {"Album/back.jpg", text},
                                                       {"Album/2.flac", flac}});
    const std::string cover = Entry(arc, 1, "Folder.jpg");
    for (bool covers : {false, true}) {
        reset(work.c_str(), 0);
        THostSettings settings;
        settings.covers = covers;
        player = std::make_unique<THostPlayer>();
        player->SetPlugins(loader.Plugins());
        player->SetSettings(settings);
        TRecordingObserver seen;
        player->Subscribe(&seen);
        player->OfferFile(arc, true);
        ASSERT_EQ(player->Playlist().size(), 2u);
        EXPECT_EQ(player->Playlist()[0].cover, cover);
        TNullSink sink;
        player->PlayAll(sink, nullptr);
        ASSERT_EQ(seen.started.size(), 2u);
        EXPECT_EQ(std::string(log()).find("extract " + Entry(arc, 2, "back.jpg")), std::string::npos);
        if (covers) {
            EXPECT_EQ(seen.started[1].cover, cover);
            EXPECT_TRUE(std::filesystem::exists(cover));
        } else {
            EXPECT_EQ(seen.started[0].cover, "");
            EXPECT_EQ(std::string(log()).find("extract " + cover), std::string::npos) << log();
        }
        player->CleanupPlugins();
    }
}

// Playlists as they come: one that lists itself or its neighbour, a UTF-16 one from Windows, and a
// line with a NUL, which once named the folder above the file and was walked for ever.
TEST_F(HostHandshake, PlaylistsThatListThemselvesOrHoldNulsEndAtOnce) {
    write_text(dir / "self.m3u", "a.wav\nself.m3u\nself.m3u\n");
    write_text(dir / "one.m3u", "two.m3u\na.wav\n");
    write_text(dir / "two.m3u", "one.m3u\n");
    write_text(dir / "wide.m3u", std::string("\xFF\xFE"
                                             "a\0.\0w\0a\0v\0\r\0\n\0",
                                             16));
    write_text(dir / "nul.m3u", std::string("a.wav\n") + dir.path() + std::string("\0/a.wav\n", 8));
    struct Case {
        const char* playlist;
        size_t tracks;
        std::vector<TFailureCause> failures;
    } const cases[] = {
        {"self.m3u", 1, {TFailureCause::kPlaylistLoop, TFailureCause::kPlaylistLoop}},
        {"one.m3u", 1, {TFailureCause::kPlaylistLoop}},
        {"wide.m3u", 1, {}},
        {"nul.m3u", 1, {TFailureCause::kCannotReadPlaylist}},
    };
    for (const Case& each : cases) {
        player = std::make_unique<THostPlayer>();
        player->SetPlugins(loader.Plugins());
        TRecordingObserver seen;
        player->Subscribe(&seen);
        player->AddPath(dir / each.playlist);
        EXPECT_EQ(player->Playlist().size(), each.tracks) << each.playlist;
        std::vector<TFailureCause> causes;
        for (const TRecordedFailure& failure : seen.pathFailures) {
            causes.push_back(failure.failure.cause);
        }
        EXPECT_EQ(causes, each.failures) << each.playlist;
    }
}

TEST_F(HostHandshake, ArchivesKeepTheirEntriesTogetherAndAFailedListingEndsTheWait) {
    const std::string first = Manifest("one.fakearc", {{"x.wav", tone}, {"y.flac", flac}});
    const std::string broken = Manifest("broken.fakearc", {{"FAIL", ""}});
    const std::string second = Manifest("two.fakearc", {{"z.wav", tone}});
    for (const std::string& path : {first, broken, second, tone}) {
        player->OfferFile(path, true);
    }
    ASSERT_EQ(player->Archives().size(), 3u);
    EXPECT_EQ(player->Archives()[1].path, broken);
    EXPECT_EQ(player->Archives()[1].trackCount, 0u);
    EXPECT_EQ(player->Stats().failed, 1) << "a named archive that lists nothing plays nothing";
    EXPECT_NE(err.str().find(broken + ": the archive lists no entries"), std::string::npos) << err.str();
    EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{Entry(first, 0, "x.wav"), Entry(first, 1, "y.flac"),
                                                         Entry(second, 0, "z.wav"), tone}));
    EXPECT_EQ(player->Playlist()[3].player, loader.Plugins()[1]) << "the plain file goes to the decoder";

    player->ListArchives();
    EXPECT_EQ(out.str(), "x.wav\ny.flac\nz.wav\n");
    EXPECT_NE(err.str().find(tone + ": not an archive"), std::string::npos) << err.str();
    EXPECT_EQ(std::string(log()).find("extract"), std::string::npos) << "listing extracts nothing";
}

TEST_F(HostHandshake, FailuresAreToldWithTheAddOnsReasonAndNamesAreEscaped) {
    const std::string arc =
        Manifest("album.fakearc", {{"Disc 1/01 \x1b[2Jbell\x07.wav", tone},
                                   {"Disc 1/02 crc.flac", "!damaged data or checksum mismatch"},
                                   {"Disc 1/03 locked.wav", "!encrypted, a password is needed"}});
    const std::string cut = Manifest("cut.fakearc", {{"first.wav", tone}, {"FAIL\ttruncated archive", ""}});
    player->OfferFile(arc, true);
    player->OfferFile(cut, true);
    EXPECT_NE(err.str().find("kestrune-play: " + cut + ": cannot list the archive: truncated archive\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(player->Stats().failed, 1);
    EXPECT_EQ(player->Playlist().size(), 4u) << "what a failing listing gave still plays";

    TRecordingSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(player->Stats().played, 2);
    EXPECT_EQ(player->Stats().failed, 3);
    EXPECT_EQ(player->ExitStatus(), 1);
    const std::string shownErr = err.str();
    EXPECT_NE(shownErr.find(
                  "02/04  Disc 1/02 crc.flac: failed, cannot extract: damaged data or checksum mismatch\n"),
              std::string::npos)
        << shownErr;
    EXPECT_NE(shownErr.find(
                  "03/04  Disc 1/03 locked.wav: failed, cannot extract: encrypted, a password is needed\n"),
              std::string::npos)
        << shownErr;
    EXPECT_NE(out.str().find("01/04  Disc 1/01 ^[[2Jbell^G.wav  recorded"), std::string::npos) << out.str();
    EXPECT_EQ((out.str() + shownErr).find_first_of("\x1b\x07"), std::string::npos)
        << "no raw control character";

    // The same as data: each failure's cause with the add-on's own words, and the summary.
    ASSERT_EQ(record.listingFailures.size(), 1u);
    EXPECT_EQ(record.listingFailures[0].path, cut);
    EXPECT_EQ(record.listingFailures[0].failure.cause, TFailureCause::kCannotList);
    EXPECT_EQ(record.listingFailures[0].failure.detail, "truncated archive");
    EXPECT_EQ(record.listingFailures[0].outcome, TTrackOutcome::kFailed);
    ASSERT_EQ(record.ended.size(), 4u);
    const std::pair<TTrackOutcome, std::string> expected[] = {
        {TTrackOutcome::kPlayed, ""},
        {TTrackOutcome::kFailed, "damaged data or checksum mismatch"},
        {TTrackOutcome::kFailed, "encrypted, a password is needed"},
        {TTrackOutcome::kPlayed, ""},
    };
    for (size_t i = 0; i < record.ended.size(); i++) {
        const TTrackResult& ended = record.ended[i];
        EXPECT_EQ(ended.turn.position, i);
        EXPECT_EQ(ended.outcome, expected[i].first) << i;
        if (ended.outcome == TTrackOutcome::kFailed) {
            EXPECT_EQ(ended.failure.cause, TFailureCause::kCannotExtract) << i;
            EXPECT_EQ(ended.failure.detail, expected[i].second) << i;
            EXPECT_FALSE(ended.started) << i;
        }
    }
    EXPECT_EQ(record.ended[0].turn.name, "Disc 1/01 ^[[2Jbell^G.wav") << "names reach observers escaped";
    ASSERT_EQ(record.summaries.size(), 1u);
    EXPECT_EQ(record.summaries[0].played, 2);
    EXPECT_EQ(record.summaries[0].failed, 3);
    EXPECT_EQ(record.summaries[0].verb, "recorded");
    EXPECT_NE(out.str().find("2 recorded, 0 skipped, 3 failed, 0:00 in total\n"), std::string::npos)
        << out.str();
}

// The add-on's cause code tells an empty archive from a failed listing, never its words: misleading
// words with another code are shown as a failed listing, and words without a code (an add-on older
// than the field) are only words.
TEST_F(HostHandshake, TheAddOnsCauseCodeDecidesNotItsWords) {
    const std::string empty =
        Manifest("empty.fakearc", {{"FAIL\tnothing inside\t" + std::to_string(kCauseNoEntries), ""}});
    const std::string looks =
        Manifest("looks.fakearc",
                 {{"FAIL\t" + std::string(kReasonNoEntries) + "\t" + std::to_string(kCauseTruncated), ""}});
    const std::string old = Manifest("old.fakearc", {{"FAIL\t" + std::string(kReasonNoEntries), ""}});
    for (const std::string& path : {empty, looks, old}) {
        player->OfferFile(path, true);
    }
    struct Expected {
        std::string path;
        TFailureCause cause;
        int32 addOnCause;
        std::string line;
    };
    const Expected expected[] = {
        {empty, TFailureCause::kNoEntries, kCauseNoEntries, empty + ": the archive lists no entries\n"},
        {looks, TFailureCause::kCannotList, kCauseTruncated,
         looks + ": cannot list the archive: the archive lists no entries\n"},
        {old, TFailureCause::kCannotList, kCauseUnknown,
         old + ": cannot list the archive: the archive lists no entries\n"},
    };
    ASSERT_EQ(record.listingFailures.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(record.listingFailures[i].path, expected[i].path);
        EXPECT_EQ(record.listingFailures[i].failure.cause, expected[i].cause) << i;
        EXPECT_EQ(record.listingFailures[i].failure.addOnCause, expected[i].addOnCause) << i;
        EXPECT_NE(err.str().find("kestrune-play: " + expected[i].line), std::string::npos) << err.str();
    }
}

TEST_F(HostHandshake, EntryNamesShowTheInArchivePathOrTheVirtualPathOrTheFileName) {
    const std::string arc = Manifest("a.fakearc", {{"Sub/x.wav", tone}, {"Dir/", ""}});
    const std::string bare = Manifest("b.fakearc", {{"NOPATHS", ""}, {"Sub/y.wav", tone}});
    struct Case {
        bool virtualPaths;
        std::string listing;
    };
    const Case cases[] = {
        {false, "Sub/x.wav\nDir/\ny.wav\n"},
        {true, Entry(arc, 0, "x.wav") + "\n" + Entry(arc, 1, "") + "\n" + Entry(bare, 0, "y.wav") + "\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream listing, notes;
        THostPlayer host;
        TTerminalReport shown(listing, notes, false, TReportSettings{false, true});
        host.Subscribe(&shown);
        host.SetPlugins(loader.Plugins());
        THostSettings settings;
        settings.virtualPaths = c.virtualPaths;
        host.SetSettings(settings);
        host.OfferFile(arc, true);
        host.OfferFile(bare, true);
        host.ListArchives();
        EXPECT_EQ(listing.str(), c.listing) << "one line per entry, folder entries included";
        EXPECT_NE(notes.str().find("skipped folder entry"), std::string::npos) << "-v tells it";
        EXPECT_EQ(host.ExitStatus(), 0);
        host.CleanupPlugins();
    }
}

TEST_F(HostHandshake, NamedFilesThatNothingPlaysFailFolderFilesAreSkipped) {
    const std::string folder = dir / "album";
    std::filesystem::create_directories(folder + "/sub");
    std::filesystem::copy_file(tone, folder + "/2.wav");
    std::filesystem::copy_file(flac, folder + "/sub/1.flac");
    std::filesystem::copy_file(text, folder + "/1.dat");

    std::filesystem::copy_file(tone, folder + "/10.wav");
    player->AddPath(folder);
    EXPECT_EQ(PlaylistPaths(),
              (std::vector<std::string>{folder + "/2.wav", folder + "/10.wav", folder + "/sub/1.flac"}))
        << "a folder's files in natural order, then its sub-folders'";
    EXPECT_EQ(player->Stats().skipped, 1);
    EXPECT_EQ(player->Stats().failed, 0);

    player->AddPath(text);
    player->AddPath(dir / "missing.wav");
    EXPECT_EQ(player->Stats().failed, 2);
    EXPECT_NE(err.str().find("no add-on can play " + text), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("missing.wav: No such file or directory"), std::string::npos) << err.str();
    EXPECT_EQ(player->ExitStatus(), 1);
    // As data: a found file nothing plays is skipped, a named one failed, each with its cause.
    ASSERT_EQ(record.pathFailures.size(), 3u);
    const TRecordedFailure expected[] = {
        {folder + "/1.dat", {TFailureCause::kNotPlayable, ""}, TTrackOutcome::kSkipped},
        {text, {TFailureCause::kNoAddOn, ""}, TTrackOutcome::kFailed},
        {dir / "missing.wav", {TFailureCause::kCannotOpen, std::strerror(ENOENT)}, TTrackOutcome::kFailed},
    };
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(record.pathFailures[i].path, expected[i].path);
        EXPECT_EQ(record.pathFailures[i].failure.cause, expected[i].failure.cause) << i;
        EXPECT_EQ(record.pathFailures[i].failure.detail, expected[i].failure.detail) << i;
        EXPECT_EQ(record.pathFailures[i].outcome, expected[i].outcome) << i;
    }
}

// Notes, when each track opens, whether the fake add-on has already extracted the next entry.
class TLookAheadSink : public TNullSink {
public:
    TLookAheadSink(LogFunc logFunc, std::vector<std::string> entries)
        : fLog(logFunc), fEntries(std::move(entries)) {}
    // As a device does: the next entry is extracted while a track plays.
    bool Paced() const override { return true; }
    status_t Write(const char*, int, std::string&) override {
        if (fWrites++ == 0 && size_t(fNumber) < fEntries.size()) {
            // The worker had the whole first buffer's time; give it a little more before looking.
            for (int tries = 0; tries < 2000 && !Extracted(fEntries[fNumber]); tries++) {
                snooze(1000);
            }
            readyAhead.push_back(Extracted(fEntries[fNumber]));
        }
        return B_OK;
    }
    status_t Open(const PlayerInfoStruct&, int number, int, const std::string&, std::string&) override {
        fNumber = number;
        fWrites = 0;
        return B_OK;
    }
    std::vector<bool> readyAhead;

private:
    bool Extracted(const std::string& entry) {
        return std::string(fLog()).find("extract " + entry + "\n") != std::string::npos;
    }
    LogFunc fLog;
    std::vector<std::string> fEntries;
    int fNumber = 0;
    int fWrites = 0;
};

TEST_F(HostHandshake, TheNextEntryIsExtractedWhileTheCurrentOnePlays) {
    const std::string arc = Manifest("album.fakearc", {{"1.wav", tone}, {"2.flac", flac}, {"3.wav", tone}});
    player->OfferFile(arc, true);
    TLookAheadSink sink(log, {Entry(arc, 0, "1.wav"), Entry(arc, 1, "2.flac"), Entry(arc, 2, "3.wav")});
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(player->Stats().played, 3) << err.str();
    EXPECT_EQ(sink.readyAhead, (std::vector<bool>{true, true})) << log();
    // Still one extraction per entry, in playlist order.
    std::string extracted;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("extract", 0) == 0) {
            extracted += line + "\n";
        }
    }
    EXPECT_EQ(extracted, "extract " + Entry(arc, 0, "1.wav") + "\nextract " + Entry(arc, 1, "2.flac") +
                             "\nextract " + Entry(arc, 2, "3.wav") + "\n");
}

TEST_F(HostHandshake, StopEndsTheTrackAtTheNextBuffer) {
    player->OfferFile(tone, true);
    player->OfferFile(flac, true);
    std::atomic<bool> stop{false};
    TRecordingSink sink;
    sink.stopOnWrite = &stop;
    player->PlayAll(sink, &stop);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"open 1 a.wav", "close incomplete"}));
    // A buffer holds a twentieth of a second (44.1 kHz, 2 channels of 16 bits).
    EXPECT_EQ(sink.bytes, 44100 / 20 * 4) << "one buffer, then the stop is seen";
    EXPECT_TRUE(player->Stats().interrupted);
    // What was heard before the stop counts, for as long as it was heard.
    EXPECT_EQ(player->Stats().played, 1);
    EXPECT_DOUBLE_EQ(player->Stats().seconds, 0.05);
    EXPECT_EQ(player->ExitStatus(), 130);
}

// A window's view of the core: it hears each track through the observer and, at a track's first
// request, answers with what the test scripted for that track.
class TScriptedWindow : public TPlayerObserver, public TPlayerControl {
public:
    void TrackStarted(const TTrackStart& start) override {
        events.push_back("start " + std::to_string(start.turn.track) + " " +
                         std::to_string(start.info.frameCount));
        fTrack = start.turn.track;
        fScript = script[fTrack];
    }
    void TrackTime(const TTrackTurn& turn, int64, double seconds) override {
        // The first time told after each start or seek shows where the track went.
        if (!fTimeTold) {
            events.push_back("time " + std::to_string(turn.track) + " " +
                             std::to_string(int(seconds * 1000)));
            fTimeTold = true;
        }
    }
    void TrackPaused(const TTrackTurn& turn, bool paused) override {
        events.push_back("paused " + std::to_string(turn.track) + (paused ? " on" : " off"));
    }
    void TrackEnded(const TTrackResult& result) override {
        static const char* const kOutcomes[] = {"played", "skipped", "failed", "stopped"};
        const bool why =
            result.outcome == TTrackOutcome::kFailed || result.outcome == TTrackOutcome::kSkipped;
        events.push_back("end " + std::to_string(result.turn.track) + " " + kOutcomes[int(result.outcome)] +
                         " " + std::to_string(int(result.seconds * 1000)) +
                         (why ? " " + failure_reason(result.failure) : ""));
    }
    TPlayerCommand Poll(int) override { return TPlayerCommand::kNone; }
    TPlayerRequest PollRequest(int) override {
        if (fScript.empty()) {
            return TPlayerRequest();
        }
        TPlayerRequest request = fScript.front();
        fScript.erase(fScript.begin());
        if (request.command == TPlayerCommand::kSeekTo) {
            fTimeTold = false;
        }
        return request;
    }

    std::map<size_t, std::vector<TPlayerRequest>> script;
    std::vector<std::string> events;

private:
    size_t fTrack = 0;
    std::vector<TPlayerRequest> fScript;
    bool fTimeTold = true;
};

TPlayerRequest request(TPlayerCommand command, double seconds = 0, int volume = 0) {
    TPlayerRequest made;
    made.command = command;
    made.seconds = seconds;
    made.volume = volume;
    return made;
}

// Tells for each track whether any of its sound was other than silence.
class TSoundSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct&, int, int, const std::string&, std::string&) override {
        heard.push_back(false);
        return B_OK;
    }
    status_t Write(const char* data, int size, std::string&) override {
        heard.back() = heard.back() || std::any_of(data, data + size, [](char byte) { return byte != 0; });
        return B_OK;
    }
    status_t Close(bool, std::string&) override { return B_OK; }
    const char* Verb() const override { return "recorded"; }

    std::vector<bool> heard;
};

// What a window shows comes from the core as it happens: each track's start with its length, where
// a seek took it, and how its turn ended, with the add-on's reason when it failed.
TEST_F(HostHandshake, TheObserverHearsEachTracksStartTimeAndOutcome) {
    const std::string arc = Manifest(
        "album.fakearc",
        {{"1.wav", tone}, {"2.flac", "!damaged data"}, {"3.dat", text}, {"4.flac", flac}, {"5.wav", tone}});
    player->OfferFile(arc, true);
    ASSERT_EQ(player->Playlist().size(), 5u);
    TScriptedWindow window;
    // 0.2 s tones at 44100 Hz: 8820 frames. Seeks out of range are held to the track; NaN is its start.
    window.script[0] = {request(TPlayerCommand::kSeekTo, 0.1)};
    window.script[3] = {request(TPlayerCommand::kNext)};
    window.script[4] = {request(TPlayerCommand::kSeekTo, std::nan("")), request(TPlayerCommand::kPause),
                        request(TPlayerCommand::kPause), request(TPlayerCommand::kSeekTo, 1e300)};
    player->Subscribe(&window);
    player->SetControl(&window);
    TRecordingSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"start 0 8820", "time 0 100", "end 0 played 200",
                                        "end 1 failed 0 cannot extract: damaged data",
                                        "end 2 skipped 0 no add-on plays it", "start 3 8820",
                                        "end 3 stopped 0", "start 4 8820", "time 4 0", "paused 4 on",
                                        "paused 4 off", "time 4 200", "end 4 played 200"}));
}

// A track left while paused gives its sink back unpaused: a sink that stays open for the next track
// of the same format could not play it otherwise.
TEST_F(HostHandshake, LeavingAPausedTrackResumesTheSink) {
    player->OfferFile(tone, true);
    player->OfferFile(tone, true);
    TScriptedWindow window;
    window.script[0] = {request(TPlayerCommand::kPause), request(TPlayerCommand::kNext)};
    player->Subscribe(&window);
    player->SetControl(&window);
    TRecordingSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"open 1 a.wav", "pause", "resume", "close incomplete",
                                                     "open 2 a.wav", "close complete"}));
    // Both were heard, the first until it was left.
    EXPECT_EQ(player->Stats().played, 2);
}

// The window's volume slider sets the level itself, not a step; it holds for the tracks after.
TEST_F(HostHandshake, SetVolumeReachesTheAddOnAndHoldsForTheNextTracks) {
    player->OfferFile(tone, true);
    player->OfferFile(tone, true);
    player->OfferFile(tone, true);
    TScriptedWindow window;
    window.script[0] = {request(TPlayerCommand::kSetVolume, 0, 0)};
    window.script[2] = {request(TPlayerCommand::kSetVolume, 0, 250)};
    player->Subscribe(&window);
    player->SetControl(&window);
    TSoundSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(sink.heard, (std::vector<bool>{false, false, true}));
}

// A plain file's length is known before it plays; an archive entry's is not, until it is extracted.
TEST_F(HostHandshake, SongInfoTellsAPlainFilesLengthBeforeItPlays) {
    player->OfferFile(flac, true);
    player->OfferFile(Manifest("album.fakearc", {{"1.wav", tone}}), true);
    PlayerInfoStruct info;
    ASSERT_TRUE(player->SongInfo(0, info));
    EXPECT_EQ(info.frameCount, 8820);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_FALSE(player->SongInfo(1, info));
    EXPECT_FALSE(player->SongInfo(2, info));
}

} // namespace
