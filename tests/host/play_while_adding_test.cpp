// The core takes paths and a new play order from its control while a track plays: on the playing
// thread, with the worker that extracts the next entry ahead running beside it (a paced sink), and
// the real archive add-on and decoder.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TSilentSink.h>
#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Hears what the core tells, on the playing thread.
class TRecorder : public TPlayerObserver {
public:
    void TracksAdded(size_t first, const std::vector<TTrack>& tracks) override {
        added.push_back({first, tracks.size()});
    }
    void TrackStarted(const TTrackStart&) override { started++; }
    void TrackEnded(const TTrackResult& result) override {
        ended.push_back(result.turn.name + (result.outcome == TTrackOutcome::kPlayed ? "" : " (not played)"));
    }

    std::vector<std::pair<size_t, size_t>> added;
    std::atomic<int> started{0};
    std::vector<std::string> ended;
};

// Once the first track plays, adds second; once the second plays, plays the rest in `order`.
class TScriptedControl : public TPlayerControl {
public:
    TScriptedControl(const TRecorder& recorder, std::string second, std::vector<size_t> order)
        : fRecorder(recorder), fSecond(std::move(second)), fOrder(std::move(order)) {}

    TPlayerCommand Poll(int) override { return TPlayerCommand::kNone; }
    TPlayerRequest PollRequest(int) override {
        TPlayerRequest request;
        if (fStep == 0 && fRecorder.started >= 1) {
            request.command = TPlayerCommand::kAddPaths;
            request.paths = {fSecond};
            fStep++;
        } else if (fStep == 1 && fRecorder.started >= 2) {
            request.command = TPlayerCommand::kSetOrder;
            request.order = fOrder;
            fStep++;
        }
        return request;
    }

private:
    const TRecorder& fRecorder;
    std::string fSecond;
    std::vector<size_t> fOrder;
    int fStep = 0;
};

TEST(PlayWhileAdding, AddedPathsJoinTheRunAndANewOrderIsPlayed) {
    ScopedTempFolder dir;
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.2;
    tone.format = TToneFormat::kWav;
    ASSERT_TRUE(write_tone(dir / "tone.wav", tone, error)) << error;
    for (const auto& [zip, names] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"first.zip", {"a1.wav", "a2.wav", "a3.wav"}}, {"second.zip", {"b1.wav", "b2.wav"}}}) {
        std::vector<TArchiveItem> items;
        for (const std::string& name : names)
            items.push_back({name, dir / "tone.wav"});
        ASSERT_TRUE(write_archive(dir / zip, TArchiveFormat::kZip, items, error)) << error;
    }

    TAddOnLoader loader;
    ASSERT_EQ(loader.Load(KESTRUNE_ADDON_PATH, error), B_OK) << error;
    ASSERT_EQ(loader.Load(SNDFILE_DECODER_PATH, error), B_OK) << error;
    {
        THostPlayer player;
        ASSERT_EQ(player.InitCheck(), B_OK);
        player.SetPlugins(loader.Plugins());
        TRecorder recorder;
        player.Subscribe(&recorder);
        player.AddPath(dir / "first.zip");
        ASSERT_EQ(player.Playlist().size(), 3u);
        // a3 out, b2 before b1, while a2 plays.
        TScriptedControl control(recorder, dir / "second.zip", {0, 1, 4, 3});
        player.SetControl(&control);
        TSilentSink sink;
        player.PlayAll(sink, nullptr);
        player.SetControl(nullptr);
        player.CleanupPlugins();

        EXPECT_EQ(recorder.added, (std::vector<std::pair<size_t, size_t>>{{0, 3}, {3, 2}}));
        EXPECT_EQ(recorder.ended, (std::vector<std::string>{"a1.wav", "a2.wav", "b2.wav", "b1.wav"}));
    }
    loader.UnloadAll();
}

} // namespace
