// kestrune-play as a user meets it: bad command lines, missing files, --help and --about.

#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(PlayCommand, BadCommandLinesAndMissingFilesSayWhatIsWrong) {
    TTempFolder dir;
    write_text(dir / "notes.txt", "no audio\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{}, 2, "kestrune-play: no file or folder to play\nTry 'kestrune-play --help'.\n"},
        {{"--bogus", "a.wav"}, 2, "unknown option --bogus"},
        {{"--out"}, 2, "option --out needs a folder"},
        {{"--plugins="}, 2, "option --plugins needs a folder"},
        {{"--null=yes", "a.wav"}, 2, "option --null takes no value"},
        {{"--list", "--null", "a.wav"}, 2, "choose one of --list, --null, --out and --about"},
        {{"--out", dir / "o", "--out", dir / "p", "a.wav"}, 2, "option --out is given twice"},
        {{"--about", "a.wav"}, 2, "--about takes no files"},
        {{"--plugins", dir / "none", "a.wav"}, 2, "add-on folder " + dir / "none" + " does not exist"},
        {{"--null", dir / "missing.wav"},
         1,
         "cannot open " + dir / "missing.wav" + ": No such file or directory"},
        {{"--null", dir / "notes.txt"}, 1, "no add-on can play " + dir / "notes.txt"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TRunResult run = run_program(argv, {"TMPDIR=" + dir.Path()});
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
    }
}

TEST(PlayCommand, HelpAndAboutAnswerWithoutPlaying) {
    TTempFolder dir;
    const TRunResult help = run_program({KESTRUNE_PLAY_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kestrune-play [options] FILE|FOLDER...\n", 0), 0u) << help.out;

    // Without a terminal the boxes answer at once and still show on standard error.
    const TRunResult about = run_program({KESTRUNE_PLAY_PATH, "--about"}, {"TMPDIR=" + dir.Path()});
    EXPECT_EQ(about.status, 0) << about.err;
    EXPECT_NE(about.err.find("About SndfileDecoder"), std::string::npos) << about.err;
    EXPECT_NE(about.err.find("Decoder library: libsndfile"), std::string::npos) << about.err;
}

TEST(PlayCommand, PlainFilesPlayAndGiveASummary) {
    TTempFolder dir;
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.5;
    tone.channels = 1;
    ASSERT_TRUE(write_tone(dir / "tone.wav", tone, error)) << error;
    const TRunResult run =
        run_program({KESTRUNE_PLAY_PATH, "--null", dir / "tone.wav"}, {"TMPDIR=" + dir.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "01/01  tone.wav  decoded 0:01 (44100 Hz, 1 channel)\n"
                       "1 decoded, 0 skipped, 0 failed, 0:01 in total\n");
}

TEST(PlayCommand, CtrlCCleansUpTheAddOnsAndExitsWith130) {
    TTempFolder dir;
    TTempFolder capture;
    const std::string addons = dir / "addons";
    std::filesystem::create_directories(addons);
    std::filesystem::copy_file(FAKE_ARCHIVE_PATH, addons + "/FakeArchive.so");
    // The fake add-on's listing reads its entries from a pipe, so the program waits inside the
    // listing until the test writes them.
    const std::string fifo = dir / "entries";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_text(dir / "slow.fakearc", "FIFO\t" + fifo + "\n");
    const TRunningProgram program =
        start_program({KESTRUNE_PLAY_PATH, "--null", "--plugins", addons, dir / "slow.fakearc"},
                      {"TMPDIR=" + dir.Path(), "FAKE_ARCHIVE_CLEANUP_MARK=" + dir / "cleaned"}, capture);
    ASSERT_GT(program.pid, 0);

    // The pipe has a reader once the listing runs, long after the Ctrl-C handler is in place.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 30000; tries++) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0 && errno != ENXIO) {
            break;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (fd < 0) {
        // Nothing will ever feed the listing: end the program rather than leave it waiting.
        kill(program.pid, SIGKILL);
        FAIL() << "the listing never started\n" << finish_program(program).err;
    }
    ASSERT_EQ(kill(program.pid, SIGINT), 0);
    const std::string entries = "a.wav\t" + dir / "a.wav" + "\n";
    ASSERT_EQ(write(fd, entries.data(), entries.size()), ssize_t(entries.size()));
    close(fd);

    const TRunResult run = finish_program(program);
    EXPECT_EQ(run.signal, 0) << "ended by the signal instead of handling it";
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "cleaned")) << "Cleanup was called before the exit";
}

} // namespace
