// The host's side of the archive handshake, driven through the real host code with a fake archive
// add-on and the real decoder add-on: each 902 admitted once and in order, extraction asked before
// decoding, listings waited for, Cleanup at the end.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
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
        player = std::make_unique<THostPlayer>(out, err, false);
        ASSERT_EQ(player->InitCheck(), B_OK);
        player->SetPlugins(loader.Plugins());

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

    TTempFolder dir;
    std::string work, tone, flac, text;
    std::ostringstream out, err;
    TAddOnLoader loader;
    std::unique_ptr<THostPlayer> player;
    ResetFunc reset = nullptr;
    LogFunc log = nullptr;
};

TEST_F(HostHandshake, EntriesAreAdmittedOnceThenExtractedBeforeDecoding) {
    const std::string arc = Manifest(
        "album.fakearc",
        {{"CD1/a.wav", tone}, {"CD2/a.wav", tone}, {"b.flac", flac}, {"notes.txt", text}, {"Bonus/", ""}});
    const std::vector<std::string> entries = {Entry(arc, 0, "a.wav"), Entry(arc, 1, "a.wav"),
                                              Entry(arc, 2, "b.flac"), Entry(arc, 3, "notes.txt"),
                                              Entry(arc, 4, "")};
    player->OfferFile(arc, true);
    EXPECT_EQ(PlaylistPaths(), entries);
    std::string expected = "IsOur " + arc + "\n";
    for (const std::string& entry : entries) {
        expected += "admit " + entry + "\n";
    }
    EXPECT_EQ(log(), expected) << "one admission per 902, in arrival order, nothing extracted yet";

    TNullSink sink;
    player->PlayAll(sink, nullptr);
    EXPECT_EQ(player->Stats().played, 3);
    EXPECT_EQ(player->Stats().skipped, 2) << err.str();
    EXPECT_EQ(player->Stats().failed, 0) << err.str();
    EXPECT_EQ(player->ExitStatus(), 0);
    // Each entry is extracted by the archive add-on right before the decoder gets it; the archive
    // add-on is never asked to play.
    for (int i = 0; i < 4; i++) {
        expected += "extract " + entries[i] + "\n";
    }
    expected += "extract-failed " + entries[4] + "\n";
    EXPECT_EQ(log(), expected);

    player->CleanupPlugins();
    EXPECT_EQ(log(), expected + "Cleanup\n");
    EXPECT_FALSE(std::filesystem::exists(work));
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

    player->PrintListing();
    EXPECT_EQ(out.str(), Entry(first, 0, "x.wav") + "\n" + Entry(first, 1, "y.flac") + "\n" +
                             Entry(second, 0, "z.wav") + "\n");
    EXPECT_EQ(std::string(log()).find("extract"), std::string::npos) << "listing extracts nothing";
}

TEST_F(HostHandshake, NamedFilesThatNothingPlaysFailFolderFilesAreSkipped) {
    const std::string folder = dir / "album";
    std::filesystem::create_directories(folder + "/sub");
    std::filesystem::copy_file(tone, folder + "/2.wav");
    std::filesystem::copy_file(flac, folder + "/sub/1.flac");
    std::filesystem::copy_file(text, folder + "/1.txt");

    player->AddPath(folder);
    EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{folder + "/2.wav", folder + "/sub/1.flac"}))
        << "a folder's files in name order, sub-folders included";
    EXPECT_EQ(player->Stats().skipped, 1);
    EXPECT_EQ(player->Stats().failed, 0);

    player->AddPath(text);
    player->AddPath(dir / "missing.wav");
    EXPECT_EQ(player->Stats().failed, 2);
    EXPECT_NE(err.str().find("no add-on can play " + text), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("missing.wav: No such file or directory"), std::string::npos) << err.str();
    EXPECT_EQ(player->ExitStatus(), 1);
}

TEST_F(HostHandshake, StopEndsTheTrackAtTheNextBuffer) {
    player->OfferFile(tone, true);
    player->OfferFile(flac, true);
    std::atomic<bool> stop{false};
    TRecordingSink sink;
    sink.stopOnWrite = &stop;
    player->PlayAll(sink, &stop);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"open 1 a.wav", "close incomplete"}));
    EXPECT_EQ(sink.bytes, 16384) << "one buffer, then the stop is seen";
    EXPECT_TRUE(player->Stats().interrupted);
    EXPECT_EQ(player->Stats().played, 0);
    EXPECT_EQ(player->ExitStatus(), 130);
}

} // namespace
