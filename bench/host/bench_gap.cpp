// The silence between two tracks of an album of FLAC files (from the flac tool) in a solid 7z (from
// p7zip's 7z): the time from the
// moment the sink is done with track k's last buffer to the moment track k+1's first buffer reaches
// it. The sink paces itself at several times real time, as a device would at 1x, so the next entry
// has a track's time to be extracted ahead. Goal: under 5 ms. The same run without the look-ahead
// shows what it saves.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <tools/album_writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 6;
constexpr double kTrackSeconds = 3.0;
// How much faster than real time the sink takes the sound.
constexpr double kSpeedUp = 8.0;
constexpr double kGoalMs = 5.0;

class TPacedSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct& info, int, int, const std::string&, std::string&) override {
        fFrameBytes = info.channels * 2;
        fRate = info.sampleRate;
        fFirst = true;
        return B_OK;
    }
    status_t Write(const char*, int size, std::string&) override {
        const Clock::time_point arrived = Clock::now();
        if (fFirst && fHaveLast) {
            gapsMs.push_back(std::chrono::duration<double, std::milli>(arrived - fLastDone).count());
        }
        fFirst = false;
        const double seconds = double(size / fFrameBytes) / fRate / kSpeedUp;
        std::this_thread::sleep_until(arrived + std::chrono::duration<double>(seconds));
        fLastDone = Clock::now();
        fHaveLast = true;
        return B_OK;
    }
    status_t Close(bool, std::string&) override { return B_OK; }
    const char* Verb() const override { return "paced"; }

    std::vector<double> gapsMs;

private:
    int fFrameBytes = 4;
    int fRate = 44100;
    bool fFirst = true;
    bool fHaveLast = false;
    Clock::time_point fLastDone;
};

bool run_tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Plays the album once; the gaps between its tracks, or empty when it did not play through.
std::vector<double> play(const std::string& album, bool prepareNext) {
    TAddOnLoader loader;
    std::string error;
    if (loader.Load(KESTRUNE_ADDON_IMAGE, error) != B_OK ||
        loader.Load(SNDFILE_DECODER_IMAGE, error) != B_OK) {
        std::fprintf(stderr, "bench_gap: %s\n", error.c_str());
        return {};
    }
    std::vector<double> gaps;
    {
        THostPlayer player;
        player.SetPlugins(loader.Plugins());
        THostSettings settings;
        settings.prepareNext = prepareNext;
        player.SetSettings(settings);
        player.OfferFile(album, true);
        TPacedSink sink;
        player.PlayAll(sink, nullptr);
        if (player.Stats().played == kTracks) {
            gaps = sink.gapsMs;
        } else {
            std::fprintf(stderr, "bench_gap: %d of %d tracks played\n", player.Stats().played, kTracks);
        }
        player.CleanupPlugins();
        loader.UnloadAll();
    }
    return gaps;
}

} // namespace

int main() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kestrune-bench-gap-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    std::vector<std::string> args = {"7z", "a", "-t7z", "-ms=on", "-mx=5", (root / "album.7z").string()};
    for (int i = 1; i <= kTracks; i++) {
        TToneSpec tone;
        tone.seconds = kTrackSeconds;
        tone.frequency = 220.0 * i;
        const std::string wav = (root / (std::to_string(i) + ".wav")).string();
        const std::string path = (root / (std::to_string(i) + ".flac")).string();
        std::string error;
        if (!write_tone(wav, tone, error)) {
            std::fprintf(stderr, "bench_gap: %s\n", error.c_str());
            return 1;
        }
        // Encoded by the flac tool, as users' albums are.
        if (!run_tool({"flac", "-s", "-f", "-o", path, wav})) {
            std::fprintf(stderr, "bench_gap: flac could not encode %s\n", wav.c_str());
            return 1;
        }
        args.push_back(path);
    }
    if (!run_tool(args)) {
        std::fprintf(stderr, "bench_gap: 7z could not write the album\n");
        return 1;
    }
    int status = 0;
    for (bool prepareNext : {true, false}) {
        const std::vector<double> gaps = play((root / "album.7z").string(), prepareNext);
        if (gaps.empty()) {
            status = 1;
            continue;
        }
        const double worst = *std::max_element(gaps.begin(), gaps.end());
        double sum = 0;
        for (double gap : gaps) {
            sum += gap;
        }
        if (prepareNext) {
            std::printf("gap between tracks, solid 7z of %d FLAC tracks: worst %.2f ms, mean %.2f ms  (goal "
                        "< %.0f ms) "
                        "%s\n",
                        kTracks, worst, sum / gaps.size(), kGoalMs, worst < kGoalMs ? "met" : "MISSED");
        } else {
            std::printf("  for comparison, without extracting ahead: worst %.2f ms, mean %.2f ms\n", worst,
                        sum / gaps.size());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
