// The work folder seen from whole processes: two players at once on one archive each get every track
// bit-exact, and what a player killed with SIGKILL in mid-extraction left is removed by the next run.
// The archives are written by Python's zipfile, as a user's tool writes them.

#include <tests/host/host_test_support.h>
#include <tests/support/ScopedTempFolder.h>
#include <tests/support/growing_file.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        fs::create_directories(tmp);
    }

    /// Zips `files` (names inside the test's folder) with Python's zipfile, deflated.
    void Zip(const std::string& archive, const std::vector<std::string>& files) {
        std::string script =
            "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
            "for name in sys.argv[2:]: z.write(name, name.rsplit('/', 1)[-1])\nz.close()\n";
        std::vector<std::string> argv{"/usr/bin/python3", "-c", script, archive};
        argv.insert(argv.end(), files.begin(), files.end());
        const TRunResult run = run_program(argv);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    TRunningProgram Start(const std::vector<std::string>& args, const ScopedTempFolder& capture,
                          const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env{"TMPDIR=" + tmp};
        env.insert(env.end(), environment.begin(), environment.end());
        return start_program(argv, env, capture);
    }

    /// Expects the folder `out` to hold the samples of `tones`, in order.
    static void ExpectTracks(const std::string& out, const std::vector<std::string>& tones) {
        const std::vector<std::string> written = folder_names(out);
        ASSERT_EQ(written.size(), tones.size());
        for (size_t i = 0; i < tones.size(); ++i) {
            std::vector<short> got, want;
            int gotChannels = 0, wantChannels = 0, gotRate = 0, wantRate = 0;
            ASSERT_TRUE(read_samples(out + "/" + written[i], got, gotChannels, gotRate)) << written[i];
            ASSERT_TRUE(read_samples(tones[i], want, wantChannels, wantRate));
            EXPECT_TRUE(got == want && gotChannels == wantChannels && gotRate == wantRate) << written[i];
        }
    }

    /// Everything below the private base (or another base), relative to it.
    std::vector<std::string> LeftInBase(fs::path base = fs::path()) {
        std::vector<std::string> found;
        if (base.empty())
            base = fs::path(tmp) / ("kestrune-" + std::to_string(getuid()));
        // The player may be renaming folders meanwhile: nothing here touches a path a second time.
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(base, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            found.push_back(it->path().lexically_relative(base).string());
        return found;
    }

    /// A private folder on the tmpfs at /dev/shm, for a runtime folder the work folder may use; false
    /// when there is none. Removed with the test.
    bool MakeRuntimeFolder() {
        struct statfs shm;
        if (statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
            return false;
        char name[] = "/dev/shm/kestrune-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return false;
        runtime = name;
        return true;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!runtime.empty())
            fs::remove_all(runtime, ignored);
    }

    ScopedTempFolder folder;
    std::string tmp = folder / "tmp";
    std::string runtime;
};

TEST_F(PlayersTest, TwoPlayersAtOnceOnOneArchiveGetEveryTrackBitExact) {
    std::vector<std::string> tones;
    for (int i = 0; i < 8; ++i) {
        TToneSpec tone;
        tone.frequency = 220 + 55 * i;
        tone.seconds = 0.3;
        tones.push_back(folder / ("tone" + std::to_string(i) + ".wav"));
        std::string error;
        ASSERT_TRUE(write_tone(tones.back(), tone, error)) << error;
    }
    const std::string archive = folder / "album.zip";
    Zip(archive, tones);

    ScopedTempFolder firstCapture, secondCapture;
    const std::string firstOut = folder / "first", secondOut = folder / "second";
    const TRunningProgram first = Start({"--out", firstOut, archive}, firstCapture);
    const TRunningProgram second = Start({"--out", secondOut, archive}, secondCapture);
    const TRunResult firstRun = finish_program(first);
    const TRunResult secondRun = finish_program(second);
    ASSERT_EQ(firstRun.status, 0) << firstRun.out << firstRun.err;
    ASSERT_EQ(secondRun.status, 0) << secondRun.out << secondRun.err;
    for (const std::string& out : {firstOut, secondOut}) {
        SCOPED_TRACE(out);
        ExpectTracks(out, tones);
    }
    EXPECT_TRUE(LeftInBase().empty());
}

// On the user's tmpfs, with a budget that the second track goes beyond: it is written to the disk base,
// every track comes out bit-exact, and the run leaves nothing on either base.
TEST_F(PlayersTest, OnTheUsersTmpfsWhatDoesNotFitPlaysFromTheDiskAndNothingStays) {
    if (!MakeRuntimeFolder())
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    std::vector<std::string> tones;
    for (double seconds : {0.1, 1.0, 0.1}) {
        TToneSpec tone;
        tone.seconds = seconds;
        tones.push_back(folder / ("tone" + std::to_string(tones.size()) + ".wav"));
        std::string error;
        ASSERT_TRUE(write_tone(tones.back(), tone, error)) << error;
    }
    const std::string archive = folder / "album.zip";
    Zip(archive, tones);
    ScopedTempFolder capture;
    const std::string out = folder / "out";
    const TRunResult run = finish_program(
        Start({"--out", out, archive}, capture, {"XDG_RUNTIME_DIR=" + runtime, "KESTRUNE_TMPFS_BUDGET=64K"}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ExpectTracks(out, tones);
    EXPECT_TRUE(LeftInBase().empty()) << testing::PrintToString(LeftInBase());
    EXPECT_TRUE(LeftInBase(fs::path(runtime) / "kestrune").empty())
        << testing::PrintToString(LeftInBase(fs::path(runtime) / "kestrune"));
}

// However a run ends, nothing of its work folder stays on either base once it has ended: after a
// run played out, with --out, after SIGTERM, and after kill -9 once the next start has run. The
// archive (300 tones of 5 ms, written by Python's zipfile) has enough entries that Cleanup leaves the
// removal to a detached process on either base, so what is left is looked at until it is gone.
TEST_F(PlayersTest, NoRunLeavesItsWorkFolderBehindOnEitherBase) {
    const int tracks = 300;
    const std::string archive = folder / "many.zip";
    const TRunResult made =
        run_program({"/usr/bin/python3", "-c",
                     "import io, sys, wave, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    for i in range(int(sys.argv[2])):\n"
                     "        data = io.BytesIO()\n"
                     "        with wave.open(data, 'wb') as w:\n"
                     "            w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
                     "            w.writeframes(bytes([i % 256, 0]) * 40)\n"
                     "        z.writestr('%03d.wav' % i, data.getvalue())\n",
                     archive, std::to_string(tracks)});
    ASSERT_EQ(made.status, 0) << made.err;
    const bool tmpfs = MakeRuntimeFolder();
    const std::string diskBase = tmp + "/kestrune-" + std::to_string(getuid());
    struct Base {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> bases;
    };
    std::vector<Base> bases{{"the disk base", {}, {diskBase}}};
    if (tmpfs)
        bases.push_back({"the tmpfs base",
                         {"XDG_RUNTIME_DIR=" + runtime, "KESTRUNE_TMPFS_BUDGET=16M"},
                         {diskBase, runtime + "/kestrune"}});
    struct End {
        const char* name;
        std::vector<std::string> args;
        /// Sent once this many tracks have played (the paced sink plays them in real time); 0: none.
        int signal;
    };
    const std::string out = folder / "out";
    const End ends[] = {
        {"played out", {"--null", archive}, 0},
        {"--out", {"--out", out, archive}, 0},
        {"SIGTERM", {"--silent", archive}, SIGTERM},
        {"kill -9", {"--silent", archive}, SIGKILL},
    };
    for (const Base& base : bases) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(base.name) + ", " + end.name);
            ScopedTempFolder capture;
            const TRunningProgram player = Start(end.args, capture, base.environment);
            if (end.signal != 0) {
                // Past every threshold of a detached removal: 256 entries on the tmpfs.
                const std::string played = "280/" + std::to_string(tracks);
                bool far = false;
                for (int i = 0; i < 20000 && !far; ++i) {
                    std::ifstream shown(player.outPath);
                    far = std::string(std::istreambuf_iterator<char>(shown), std::istreambuf_iterator<char>())
                              .find(played) != std::string::npos;
                    if (!far)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_TRUE(far);
                kill(player.pid, end.signal);
            }
            TRunResult run;
            ASSERT_TRUE(finish_program_within(player, 60, run)) << run.err;
            EXPECT_EQ(run.status, end.signal == 0 ? 0 : 128 + end.signal) << run.out << run.err;
            if (end.signal == SIGKILL) {
                ASSERT_FALSE(LeftInBase(base.bases.back()).empty());
                ScopedTempFolder nextCapture;
                const TRunResult next =
                    finish_program(Start({"--list", archive}, nextCapture, base.environment));
                EXPECT_EQ(next.status, 0) << next.err;
            }
            for (const std::string& where : base.bases) {
                std::vector<std::string> left = LeftInBase(where);
                for (int i = 0; i < 10000 && !left.empty(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    left = LeftInBase(where);
                }
                EXPECT_TRUE(left.empty()) << where << " holds " << left.size() << " names, the first "
                                          << (left.empty() ? std::string() : left.front());
            }
            std::error_code ignored;
            fs::remove_all(out, ignored);
        }
    }
}

TEST_F(PlayersTest, WhatAKilledPlayerLeftIsRemovedByTheNextRun) {
    // About 100 MB of silence that deflates to little: its extraction is still under way when killed.
    const std::string big = folder / "silence.wav";
    const TRunResult made = run_program(
        {"/usr/bin/python3", "-c",
         "import sys, wave\nw = wave.open(sys.argv[1], 'wb')\nw.setnchannels(2)\nw.setsampwidth(2)\n"
         "w.setframerate(44100)\nw.writeframes(bytes(100 << 20))\nw.close()\n",
         big});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string archive = folder / "big.zip";
    Zip(archive, {big});
    fs::remove(big);

    ScopedTempFolder capture;
    const TRunningProgram player = Start({"--null", archive}, capture);
    // Killed as soon as the entry's bytes are coming in.
    const std::string base = tmp + "/kestrune-" + std::to_string(getuid());
    bool extracting = false;
    for (int i = 0; i < 20000 && !extracting; ++i) {
        extracting = largest_growing_file(base, player.pid) > 0;
        if (!extracting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(extracting);
    kill(player.pid, SIGKILL);
    const TRunResult killed = finish_program(player);
    ASSERT_EQ(killed.signal, SIGKILL);
    ASSERT_FALSE(LeftInBase().empty());

    ScopedTempFolder nextCapture;
    const TRunResult next = finish_program(Start({"--list", archive}, nextCapture));
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_TRUE(LeftInBase().empty()) << testing::PrintToString(LeftInBase());
}

TEST_F(PlayersTest, APlayerWithFifteenDescriptorsLeavesNothingOfADeepArchive) {
    // Forty folders deep: removing the work folder with a descriptor per level ran out at fourteen.
    // Fifteen, because the first extraction of a zip loads libzip's module while the entry's file is
    // open, which takes a descriptor for a moment (and the test runner may pass one down).
#ifdef KESTRUNE_CHECKS_DYNAMIC_TYPES
    // UBSan's type check in the images opens a pipe at its checks and needs descriptors of its own;
    // the tree is still deeper than the limit.
    const int limit = 40, depth = 100;
#else
    const int limit = 15, depth = 40;
#endif
    TToneSpec shortTone;
    shortTone.seconds = 0.1;
    const std::string tone = folder / "tone.wav";
    std::string error;
    ASSERT_TRUE(write_tone(tone, shortTone, error)) << error;
    std::string deep = folder.path();
    for (int i = 0; i < depth; ++i) {
        deep += "/d";
        ASSERT_TRUE(fs::create_directory(deep));
    }
    const std::string archive = deep + "/album.zip";
    Zip(archive, {tone});

    const TRunResult run =
        run_program({"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" --null \"$1\"",
                     KESTRUNE_PLAY_PATH, archive},
                    {"TMPDIR=" + tmp});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 decoded, 0 skipped, 0 failed"), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(LeftInBase().empty()) << testing::PrintToString(LeftInBase());
}

TEST_F(PlayersTest, AnArchiveAtALongLegalPathTellsWhyItsTrackCannotPlay) {
    // 4,076 bytes: legal for the archive, but its extracted file's path passes PATH_MAX, and the
    // decoder opens files by path. The track fails with that cause, never as "skipped".
    TToneSpec shortTone;
    shortTone.seconds = 0.1;
    const std::string tone = folder / "tone.wav";
    std::string error;
    ASSERT_TRUE(write_tone(tone, shortTone, error)) << error;
    std::string archive = folder.path();
    while (archive.size() + 250 < 4076 - 4) {
        archive += "/" + std::string(200, 'p');
        ASSERT_TRUE(fs::create_directory(archive));
    }
    archive += "/" + std::string(4076 - 4 - archive.size() - 1, 'q') + ".zip";
    ASSERT_EQ(archive.size(), 4076u);
    Zip(archive, {tone});

    ScopedTempFolder capture;
    const TRunResult run = finish_program(Start({"--null", archive}, capture));
    EXPECT_NE(run.err.find("name too long for the file system"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("0 skipped, 1 failed"), std::string::npos) << run.out;
    EXPECT_TRUE(LeftInBase().empty());
}

} // namespace
