// kestrune-play as a user meets it: bad command lines, missing files, --help and --about.

#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each case runs the player once in its own process and compares the exit status exactly, but the
// message only as a piece of standard error. Status 2 stands for a command line that is refused, 1
// for a well-formed one whose input or listing fails. No a.wav is ever created, so the option
// errors must come out before the player complains about a missing file.
TEST(PlayCommand, BadCommandLinesAndMissingFilesSayWhatIsWrong) {
    ScopedTempFolder dir;
    // The two inputs fail a listing for different reasons: notes.txt holds no audio at all, while
    // tone.wav is a playable file that is simply not an archive.
    write_text(dir / "notes.txt", "no audio\n");
    std::string toneError;
    ASSERT_TRUE(write_tone(dir / "tone.wav", TToneSpec(), toneError)) << toneError;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // In the expected messages / binds tighter than +, so dir / "none" is a finished path before
    // the text is joined around it. A control character is expected as a caret and the character
    // 0x40 above it: ESC, 0x1b, becomes ^[ (0x5b), so "\x1b[2J" reads ^[[2J, and a carriage
    // return, 0x0d, becomes ^M (0x4d).
    const Case cases[] = {
        {{}, 2, "kestrune-play: no file or folder to play\nTry 'kestrune-play --help'.\n"},
        {{"--bogus", "a.wav"}, 2, "unknown option --bogus"},
        {{"--out"}, 2, "option --out needs a folder"},
        {{"--plugins="}, 2, "option --plugins needs a folder"},
        {{"--null=yes", "a.wav"}, 2, "option --null takes no value"},
        {{"--list", "--null", "a.wav"},
         2,
         "choose one of --list, --device, --null, --silent, --out and --about"},
        {{"-q", "-v", "a.wav"}, 2, "choose one of --quiet and --verbose"},
        {{"--names"}, 2, "option --names needs a charset"},
        {{"--names", "bogus", "a.wav"}, 2, "option --names: unknown charset 'bogus'"},
        {{"--volume", "101", "a.wav"}, 2, "option --volume needs a number from 0 to 100"},
        {{"--volume=5x", "a.wav"}, 2, "option --volume needs a number from 0 to 100"},
        {{"--out", dir / "o", "--out", dir / "p", "a.wav"}, 2, "option --out is given twice"},
        {{"--about", "a.wav"}, 2, "--about takes no files"},
        {{"--plugins", dir / "none", "a.wav"}, 2, "add-on folder " + dir / "none" + " does not exist"},
        // Names from the command line are shown with their control characters escaped.
        {{"--plugins", dir / "no\x1b[2Jne", "a.wav"},
         2,
         "add-on folder " + dir / "no^[[2Jne" + " does not exist"},
        {{"--bogus\r", "a.wav"}, 2, "unknown option --bogus^M"},
        {{"--null", dir / "missing.wav"},
         1,
         "cannot open " + dir / "missing.wav" + ": No such file or directory"},
        {{"--null", dir / "notes.txt"}, 1, "no add-on can play " + dir / "notes.txt"},
        // Asked for a listing, a text file and a sound file are both no archive.
        {{"--list", dir / "notes.txt"}, 1, dir / "notes.txt" + ": not an archive"},
        {{"--list", dir / "tone.wav"}, 1, dir / "tone.wav" + ": not an archive"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TRunResult run = run_program(argv, {"TMPDIR=" + dir.path()});
        // The first case has no arguments, so args[0] would be out of range there.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        // EXPECT rather than ASSERT keeps the loop going, so one wrong message does not hide the
        // cases after it.
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
    }
}

// A listing that never reached its reader is no success.
TEST(PlayCommand, AnOutputThatCannotBeWrittenIsAFailure) {
    ScopedTempFolder dir;
    // Any existing file will do as the entry, since it is listed and not played; the player's own
    // binary is at hand. -j stores it without its folders.
    ASSERT_EQ(run_program({"/usr/bin/zip", "-q", "-j", dir / "a.zip", KESTRUNE_PLAY_PATH}).status, 0);
    // The shell only redirects; the paths reach the player as its arguments.
    const std::string script = "exec \"$0\" --list \"$1\" >/dev/full";
    // After sh -c SCRIPT the next argument becomes $0 and the one after it $1, so the paths need
    // no quoting inside the script. exec puts the player in the shell's place, which makes the
    // status seen here the player's own. Writes to /dev/full fail with "no space left"; with
    // buffered output that may show only at the flush, so the player has to check there too.
    const TRunResult full =
        run_program({"/bin/sh", "-c", script, KESTRUNE_PLAY_PATH, dir / "a.zip"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("kestrune-play: cannot write the output"), std::string::npos) << full.err;
    // The same demand with descriptor 1 closed from the start (>&-) instead of open on a full
    // device.
    const TRunResult closed =
        run_program({"/bin/sh", "-c", "exec \"$0\" --list \"$1\" >&-", KESTRUNE_PLAY_PATH, dir / "a.zip"},
                    {"TMPDIR=" + dir.path()});
    EXPECT_EQ(closed.status, 1) << closed.err;
    EXPECT_NE(closed.err.find("kestrune-play: cannot write the output"), std::string::npos) << closed.err;
}

TEST(PlayCommand, HelpAndAboutAnswerWithoutPlaying) {
    ScopedTempFolder dir;
    const TRunResult help = run_program({KESTRUNE_PLAY_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a starts-with test:
    // nothing may be printed before the usage line.
    EXPECT_EQ(help.out.rfind("Usage: kestrune-play [options] FILE|FOLDER|PLAYLIST...\n", 0), 0u) << help.out;
    const TRunResult version = run_program({KESTRUNE_PLAY_PATH, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrune-play 1.", 0), 0u) << version.out;

    // Without a terminal the boxes answer at once and still show on standard error.
    const TRunResult about = run_program({KESTRUNE_PLAY_PATH, "--about"}, {"TMPDIR=" + dir.path()});
    // Both texts are looked for on standard error, not in about.out.
    EXPECT_EQ(about.status, 0) << about.err;
    EXPECT_NE(about.err.find("About SndfileDecoder"), std::string::npos) << about.err;
    EXPECT_NE(about.err.find("Decoder library: libsndfile"), std::string::npos) << about.err;
}

TEST(PlayCommand, PlainFilesPlayAndGiveASummary) {
    ScopedTempFolder dir;
    std::string error;
    TToneSpec tone;
    // 1.9 s tells truncation from rounding: truncated it shows as 0:01, rounded it would be 0:02.
    tone.seconds = 1.9;
    tone.channels = 1;
    ASSERT_TRUE(write_tone(dir / "tone.wav", tone, error)) << error;
    const TRunResult run =
        run_program({KESTRUNE_PLAY_PATH, "--null", dir / "tone.wav"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole of standard output is compared, so an extra line or a changed space fails here;
    // other tests look only for pieces of these lines.
    EXPECT_EQ(run.out, "01/01  tone.wav  decoded 0:01 (44100 Hz, 1 channel)\n"
                       "1 decoded, 0 skipped, 0 failed, 0:01 in total\n")
        << "times are truncated as a clock shows them";

    // Tags written by the flac tool name the track as "Artist – Title".
    ASSERT_EQ(run_program({"/usr/bin/flac", "-s", "-f", "-T", "ARTIST=The Band", "-T", "TITLE=Song", "-o",
                           dir / "tagged.flac", dir / "tone.wav"})
                  .status,
              0);
    // The FLAC file is encoded from the same 1.9 s tone, hence 0:01 again. Its tags take the place
    // of the file name in the line.
    const TRunResult tagged =
        run_program({KESTRUNE_PLAY_PATH, "--null", dir / "tagged.flac"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(tagged.out.rfind("01/01  The Band \u2013 Song  decoded 0:01", 0), 0u) << tagged.out;

    const TRunResult quiet =
        run_program({KESTRUNE_PLAY_PATH, "--null", "-q", dir / "tone.wav"}, {"TMPDIR=" + dir.path()});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    // Quiet drops the summary as well as the track lines, so success is told by the status alone.
    EXPECT_EQ(quiet.out, "");
}

// What cannot be read without waiting for ever (a FIFO, a link to one, a socket) or holds no track
// (a device) is refused before any add-on sees it, named directly or through a playlist. Each run is
// bounded, so a player that blocks fails the test instead of hanging it.
TEST(PlayCommand, NonRegularFilesAreRefusedWithoutBlocking) {
    ScopedTempFolder dir;
    ScopedTempFolder capture;
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait without
    // end. The file type has to be looked at before the open, or the open must not block.
    const std::string fifo = dir / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link has an archive's suffix and leads to the FIFO, so neither the name nor the link
    // itself gives the file's type away; it must be followed.
    std::filesystem::create_symlink(fifo, dir / "link.zip");
    const std::string socketPath = dir / "sock.flac";
    // The descriptor is held until the loop is over, so the socket is a live one while the player
    // looks at it.
    const int server = listen_on_socket(socketPath);
    ASSERT_GE(server, 0) << socketPath;
    // The entry is relative, so the refusal must name the path it resolves to in the list's
    // folder, which is the FIFO's full path.
    write_text(dir / "list.m3u", "pipe.wav\n");

    // given is what goes on the command line, refused the path the message must name. They differ
    // only for the playlist, where the entry is refused and not the list.
    struct Case {
        std::string given;
        std::string refused;
    };
    const Case cases[] = {
        {fifo, fifo},
        {dir / "link.zip", dir / "link.zip"},
        {socketPath, socketPath},
        {"/dev/zero", "/dev/zero"},
        {dir / "list.m3u", fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const TRunningProgram program =
            start_program({KESTRUNE_PLAY_PATH, "--null", c.given}, {"TMPDIR=" + dir.path()}, capture);
        ASSERT_GT(program.pid, 0);
        TRunResult run;
        if (!finish_program_within(program, 10, run)) {
            // Opening the FIFO for writing would free a reader blocked on it; the player is gone now.
            ADD_FAILURE() << "still running after 10 s\n" << run.err;
            // A run that did not end has no status or output worth checking; the remaining kinds
            // of file still get their turn.
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("kestrune-play: " + c.refused + ": not a regular file\n"), std::string::npos)
            << run.err;
        // The refusal also counts as a failed track in the summary, not only as a message.
        EXPECT_NE(run.out.find("1 failed"), std::string::npos) << run.out;
    }
    close(server);
}

// Each stop signal, sent while the fake add-on's listing waits on a pipe, ends the run through
// Cleanup with 128 + the signal's number.
TEST(PlayCommand, StopSignalsCleanUpTheAddOnsAndExitWithTheirStatus) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(number));
        // New folders for each signal: a "cleaned" mark left by an earlier round would otherwise
        // satisfy the check at the end.
        ScopedTempFolder dir;
        ScopedTempFolder capture;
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
                          {"TMPDIR=" + dir.path(), "FAKE_ARCHIVE_CLEANUP_MARK=" + dir / "cleaned"}, capture);
        ASSERT_GT(program.pid, 0);

        // The pipe has a reader once the listing runs, long after the signal handlers are in place.
        int fd = -1;
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO as long as nobody has it
        // open for reading. The first success therefore shows that the listing has reached its
        // read. 30000 tries with a 1 ms sleep give it at least 30 s.
        for (int tries = 0; fd < 0 && tries < 30000; tries++) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // Errors other than ENXIO will not go away by waiting, so the loop ends with fd still
            // negative and the failure below reports it.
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
        // The signal goes out before the entries are written, so it arrives during the listing.
        // The write and the close then give the reader its data and an end of file, which lets it
        // return from the pipe.
        ASSERT_EQ(kill(program.pid, number), 0);
        const std::string entries = "a.wav\t" + dir / "a.wav" + "\n";
        ASSERT_EQ(write(fd, entries.data(), entries.size()), ssize_t(entries.size()));
        close(fd);

        const TRunResult run = finish_program(program);
        EXPECT_EQ(run.signal, 0) << "ended by the signal instead of handling it";
        // The shell's convention for a run ended by a signal, here as an ordinary exit: SIGHUP (1)
        // gives 129, SIGINT (2) 130, SIGPIPE (13) 141 and SIGTERM (15) 143. That is why run.signal
        // must be 0 at the same time.
        EXPECT_EQ(run.status, 128 + number) << run.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "cleaned")) << "Cleanup was called before the exit";
    }
}

// "kestrune-play ... | head -1": the reader goes away; the run stops, cleans up and ends with
// 128 + SIGPIPE instead of dying on the write.
TEST(PlayCommand, AVanishedReaderStopsTheRunAfterCleanUp) {
    ScopedTempFolder dir;
    const std::string addons = dir / "addons";
    std::filesystem::create_directories(addons);
    std::filesystem::copy_file(FAKE_ARCHIVE_PATH, addons + "/FakeArchive.so");
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.1;
    ASSERT_TRUE(write_tone(dir / "a.wav", tone, error)) << error;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // With the read end closed before the program even starts, its first write to standard output
    // already finds no reader. A real head would leave that moment to timing.
    close(pipeFds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // Standard error goes to a file, so it neither mixes with the test's own output nor depends on
    // the broken pipe.
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string tmp = "TMPDIR=" + dir.path();
    const std::string mark = "FAKE_ARCHIVE_CLEANUP_MARK=" + dir / "cleaned";
    std::vector<std::string> args = {KESTRUNE_PLAY_PATH, "--null", "--plugins", addons};
    // Twenty tracks leave plenty to do after the first lost line, so the run has something to
    // stop.
    for (int i = 0; i < 20; i++) {
        args.push_back(dir / "a.wav");
    }
    // argv holds pointers into the strings of args, so args must not grow or change from here
    // until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // These two variables are the child's whole environment; nothing is inherited from the test.
    // The casts are there because posix_spawn takes pointers to non-const char.
    char* envp[] = {const_cast<char*>(tmp.c_str()), const_cast<char*>(mark.c_str()), nullptr};
    pid_t pid = -1;
    // The child must not inherit an ignored SIGPIPE from whoever runs the tests.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, and writes would then fail with EPIPE without
    // any signal. The set of signals to reset counts only together with the POSIX_SPAWN_SETSIGDEF
    // flag, so both calls are needed.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Dying of SIGPIPE and exiting with 128 + 13 = 141 look the same from a shell; waitpid tells
    // them apart, so the kind of ending is checked before the number.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    EXPECT_TRUE(std::filesystem::exists(dir / "cleaned")) << "Cleanup ran";
}

// Runs the player with an add-on folder holding the fake archive add-on. A test writes a small
// .fakearc text file whose lines say what the add-on lists, extracts or reports, so failures and
// warnings can be ordered exactly, without a damaged archive.
class PlayFake : public ::testing::Test {
protected:
    // The ASSERT matters: when the tone cannot be written, the test body is not run, and its
    // failures would only mislead.
    void SetUp() override {
        std::filesystem::create_directories(addons);
        std::filesystem::copy_file(FAKE_ARCHIVE_PATH, addons + "/FakeArchive.so");
        std::string error;
        TToneSpec shortTone;
        shortTone.seconds = 0.2;
        ASSERT_TRUE(write_tone(tone, shortTone, error)) << error;
        write_text(dir / "notes.txt", "no audio\n");
    }

    // Puts the add-on folder before the test's own arguments and waits for the program to end, so
    // it does not suit a run that must be stopped from outside.
    TRunResult Play(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH, "--plugins", addons};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, {"TMPDIR=" + dir.path()});
    }

    // dir has to stay the first member: addons and tone are built from it, and members are
    // initialised in the order they are declared.
    ScopedTempFolder dir;
    std::string addons = dir / "addons";
    std::string tone = dir / "tone.wav";
};

TEST_F(PlayFake, OutReplacesAFileOnlyWithACompleteTrackAndShortensLongNames) {
    const std::string out = dir / "out";
    std::filesystem::create_directories(out);
    // 250 + 4 = 254 bytes fit the usual limit of 255 for a file name, but the number prefix "03 -
    // " makes 259. Four of the n's have to go, and the prefix and ".wav" must survive.
    const std::string longName = std::string(250, 'n') + ".wav";
    // A line is an entry's name, a tab and the file it yields; a ! in place of the file makes that
    // extraction fail with the text after it.
    write_text(dir / "album.fakearc", "01 good.wav\t" + tone +
                                          "\n02 bad.wav\t!damaged data or checksum mismatch\n" + longName +
                                          "\t" + tone + "\n");
    // Both targets exist beforehand: the first must be replaced, the second left alone because its
    // track fails.
    write_text(out + "/01 good.wav", "old");
    write_text(out + "/02 bad.wav", "keep me");

    const TRunResult run = Play({"--out", out, dir / "album.fakearc"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("02/03  02 bad.wav: failed, cannot extract: damaged data or checksum mismatch"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("2 written, 0 skipped, 1 failed"), std::string::npos) << run.out;

    std::ifstream kept(out + "/02 bad.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me") << "a failed track leaves it";
    std::vector<short> samples;
    int channels = 0, rate = 0;
    // "old" is no sound file, so samples can be read only if the new track took its place.
    EXPECT_TRUE(read_samples(out + "/01 good.wav", samples, channels, rate)) << "a complete one replaces it";
    const std::vector<std::string> names = folder_names(out);
    ASSERT_EQ(names.size(), 3u) << "no temporary file left";
    // Index 2 counts on the names being sorted: "01 good.wav", "02 bad.wav", then the one that
    // starts with "03 - ".
    const std::string& shortened = names[2];
    EXPECT_EQ(shortened.size(), 255u);
    EXPECT_EQ(shortened.substr(0, 5), "03 - ");
    EXPECT_EQ(shortened.substr(shortened.size() - 4), ".wav");
}

TEST_F(PlayFake, ExitStatusOneWhenNothingPlaysOrAListingFails) {
    struct Case {
        std::string manifest;
        std::vector<std::string> options;
        std::string message;
    };
    // No case plays anything, yet the reasons differ: an entry of unknown kind is tried and
    // skipped, a .txt entry is passed over and told only with -v, a FAIL line breaks the listing
    // itself, and an empty path marks a folder entry.
    const Case cases[] = {
        {"notes.dat\t" + dir / "notes.txt" + "\n",
         {"--null"},
         "01/01  notes.dat: skipped, no add-on plays it"},
        {"notes.txt\t" + dir / "notes.txt" + "\n", {"--null", "-v"}, "not a track: notes.txt"},
        {"FAIL\tencrypted, a password is needed\n",
         {"--null"},
         "cannot list the archive: encrypted, a password is needed"},
        {"FAIL\ttruncated archive\n", {"--list"}, "cannot list the archive: truncated archive"},
        {"Only/\t\n", {"--null", "-v"}, "skipped folder entry Only/"},
    };
    for (const Case& c : cases) {
        write_text(dir / "a.fakearc", c.manifest);
        std::vector<std::string> args = c.options;
        args.push_back(dir / "a.fakearc");
        const TRunResult run = Play(args);
        EXPECT_EQ(run.status, 1) << c.manifest << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.manifest << run.err;
    }
}

// A 904 about a name that is neither a track nor an archive (the add-on's work folder) is a warning
// on its own line, escaped, and the run goes on.
TEST_F(PlayFake, FailuresAboutOtherNamesAreShownAsWarnings) {
    // The warning carries a raw ESC sequence in its text, which must not reach the terminal as it
    // is.
    write_text(dir / "a.fakearc",
               "WARN\t/tmp/kestrune-0\thas mode 0755, open to group or others;\x1b[2J using "
               "/tmp/kestrune-0-AbC123 instead\nx.wav\t" +
                   tone + "\n");
    const TRunResult run = Play({"--null", dir / "a.fakearc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kestrune-play: /tmp/kestrune-0: has mode 0755, open to group or others;"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("using /tmp/kestrune-0-AbC123 instead\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "escaped: " << run.err;
    EXPECT_NE(run.out.find("1 decoded, 0 skipped, 0 failed"), std::string::npos) << run.out;

    // Posted while entries are extracted, on the host's thread and on the worker that extracts the
    // next entry while one plays.
    write_text(dir / "b.fakearc",
               "XWARN\t/tmp/base\tthe work folder is full\nx.wav\t" + tone + "\ny.wav\t" + tone + "\n");
    const TRunResult extracting = Play({"--silent", dir / "b.fakearc"});
    EXPECT_EQ(extracting.status, 0) << extracting.err;
    size_t warnings = 0;
    // Counts the matches: at lands on the start of one, and at++ moves just past it, so the next
    // search cannot find the same one again.
    for (size_t at = 0; (at = extracting.err.find("kestrune-play: /tmp/base: the work folder is full\n",
                                                  at)) != std::string::npos;
         at++) {
        warnings++;
    }
    EXPECT_EQ(warnings, 2u) << "one for each extraction\n" << extracting.err;
}

TEST_F(PlayFake, NamesSetsTheCharsetBeforeTheAddOnsLoad) {
    write_text(dir / "a.fakearc", "x.wav\t" + tone + "\n");
    // Calls run_program directly because Play passes only TMPDIR, and the add-on needs the mark
    // variable to know where to write. Despite its name, the mark file also records the charset
    // the add-on saw.
    const TRunResult run = run_program(
        {KESTRUNE_PLAY_PATH, "--list", "--names", "CP932", "--plugins", addons, dir / "a.fakearc"},
        {"TMPDIR=" + dir.path(), "FAKE_ARCHIVE_CLEANUP_MARK=" + dir / "mark"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream mark(dir / "mark");
    // The extra parentheses round the first iterator keep the line from being read as a function
    // declaration.
    const std::string seen((std::istreambuf_iterator<char>(mark)), std::istreambuf_iterator<char>());
    EXPECT_NE(seen.find("charset CP932\n"), std::string::npos) << seen;
}

TEST_F(PlayFake, PlaylistsResolveRelativePathsAgainstTheirFolder) {
    std::filesystem::create_directories(dir / "lists/sub");
    // b.wav exists only under lists/sub, so "sub/b.wav" is found only when it is resolved from the
    // playlist's own folder.
    std::filesystem::copy_file(tone, dir / "lists/sub/b.wav");
    // A byte order mark, a comment, CRLF line ends, a path from the list's folder and an absolute one.
    write_text(dir / "lists/mix.m3u8",
               "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,b\r\nsub/b.wav\r\n\r\n" + tone + "\r\n");
    const TRunResult run = Play({"--null", dir / "lists/mix.m3u8"});
    EXPECT_EQ(run.status, 0) << run.err;
    // "of 02" also shows that the byte order mark, the # lines and the blank line did not become
    // tracks.
    EXPECT_NE(run.out.find("01/02  b.wav  decoded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("02/02  tone.wav  decoded"), std::string::npos) << run.out;

    // A Windows playlist: backslashes between folders, also in a step up. A backslash in a real file
    // name is part of the name.
    write_text(dir / "lists/win.m3u", "sub\\b.wav\r\n..\\tone.wav\r\n");
    // "..\tone.wav" steps up from lists to the test's folder, where the tone lies.
    const TRunResult windows = Play({"--null", dir / "lists/win.m3u"});
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_NE(windows.out.find("01/02  b.wav  decoded"), std::string::npos) << windows.out;
    EXPECT_NE(windows.out.find("02/02  tone.wav  decoded"), std::string::npos) << windows.out;
    // On Linux a backslash is an ordinary character in a name, so turning it into a slash for
    // paths given directly would look for name.wav in a folder "odd".
    std::filesystem::copy_file(tone, dir / "odd\\name.wav");
    const TRunResult odd = Play({"--null", dir / "odd\\name.wav"});
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_NE(odd.out.find("1 decoded"), std::string::npos) << odd.out;

    write_text(dir / "lists/gone.m3u", "missing.wav\n");
    const TRunResult missing = Play({"--null", dir / "lists/gone.m3u"});
    EXPECT_EQ(missing.status, 1);
    // The message names the resolved path, not the bare "missing.wav" of the list.
    EXPECT_NE(missing.err.find("cannot open " + dir / "lists/missing.wav"), std::string::npos) << missing.err;
}

} // namespace

namespace {

TEST_F(PlayFake, StartShuffleAndLoopChooseWhatPlaysNext) {
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        std::filesystem::copy_file(tone, dir / name);
        files.push_back(dir / name);
    }
    // Takes the options by value and appends the files to that copy. files is captured by
    // reference, so it must be filled before the first call.
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    };
    // Starting at 2 keeps the numbers of the full playlist: the first line is 02/03, not 01/02,
    // and two of the three tracks are decoded.
    const TRunResult start = Play(with({"--null", "--start", "2"}));
    EXPECT_EQ(start.status, 0) << start.err;
    EXPECT_EQ(start.out.find("01/03"), std::string::npos) << start.out;
    EXPECT_NE(start.out.find("02/03  b.wav  decoded"), std::string::npos) << start.out;
    EXPECT_NE(start.out.find("2 decoded"), std::string::npos) << start.out;

    // 4 is the first number past a playlist of three.
    const TRunResult past = Play(with({"--null", "--start", "4"}));
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("cannot start at track 4: the playlist has 3 tracks"), std::string::npos)
        << past.err;

    // The order is left to chance and may even be the original one, so only the presence of each
    // name and each number is checked, not which go together.
    const TRunResult shuffled = Play(with({"--null", "--shuffle"}));
    EXPECT_EQ(shuffled.status, 0) << shuffled.err;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        EXPECT_NE(shuffled.out.find(std::string(name) + "  decoded"), std::string::npos) << shuffled.out;
    }
    for (const char* number : {"01/03", "02/03", "03/03"}) {
        EXPECT_NE(shuffled.out.find(number), std::string::npos) << "numbered in play order\n" << shuffled.out;
    }

    // Looping goes on until stopped; a loop in which nothing plays ends by itself.
    struct Loop {
        const char* what;
        std::string again;
    };
    // The awaited line is chosen to prove the loop: the first track's line twice for "track", the
    // last track's line twice for "playlist", which takes two full passes.
    for (const Loop& loop :
         {Loop{"track", "01/03  a.wav  decoded"}, Loop{"playlist", "03/03  c.wav  decoded"}}) {
        ScopedTempFolder capture;
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH, "--null", "--loop", loop.what};
        argv.insert(argv.end(), files.begin(), files.end());
        const TRunningProgram program = start_program(argv, {"TMPDIR=" + dir.path()}, capture);
        // Stopped once the line has come twice (or after ten seconds, to fail instead of hang).
        for (int tries = 0; tries < 1000; tries++) {
            // The file is opened again and read from its start on each try, because the program is
            // still adding to it.
            std::ifstream out(program.outPath);
            const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
            const size_t first = text.find(loop.again);
            if (first != std::string::npos && text.find(loop.again, first + 1) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(program.pid, SIGTERM);
        const TRunResult run = finish_program(program);
        EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
        const size_t first = run.out.find(loop.again);
        // Must be an ASSERT: npos + 1 wraps round to 0, so going on would start the next search at
        // the beginning. Only 500 characters are shown, as a looping run can print a great deal.
        ASSERT_NE(first, std::string::npos) << run.out.substr(0, 500);
        EXPECT_NE(run.out.find(loop.again, first + 1), std::string::npos) << loop.what << " played again";
        if (std::string(loop.what) == "track") {
            EXPECT_EQ(run.out.find("02/03"), std::string::npos) << "the first track repeats";
        }
    }
    write_text(dir / "silent.fakearc", "notes.txt\t" + dir / "notes.txt" + "\n");
    // No signal is sent here and Play waits for the end, so a loop that kept going round an
    // archive without tracks would hang the test.
    const TRunResult nothing = Play({"--null", "--loop", "playlist", dir / "silent.fakearc"});
    EXPECT_EQ(nothing.status, 1) << nothing.err;
}

} // namespace
