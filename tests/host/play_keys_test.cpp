// kestrune-play on a terminal: keys typed into a pseudo-terminal, and the line it redraws there.

#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// kestrune-play running on a pseudo-terminal of a given width.
class TTerminalRun {
public:
    TTerminalRun(const std::vector<std::string>& args, const std::vector<std::string>& env, int columns) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = (unsigned short)columns;
        int slave = -1;
        if (openpty(&fMaster, &slave, nullptr, nullptr, &size) != 0) {
            return;
        }
        // A second handle on the terminal, to read its mode after the program is gone.
        fSlave = open(ttyname(slave), O_RDWR | O_NOCTTY);
        fPid = fork();
        if (fPid == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            for (const std::string& entry : env) {
                putenv(const_cast<char*>(entry.c_str()));
            }
            std::vector<char*> argv;
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(slave);
    }
    ~TTerminalRun() {
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fMaster >= 0) {
            close(fMaster);
        }
        if (fSlave >= 0) {
            close(fSlave);
        }
    }

    bool Started() const { return fPid > 0 && fSlave >= 0; }
    pid_t Pid() const { return fPid; }
    void Signal(int number) { kill(fPid, number); }
    // As a terminal window does: the new size, and SIGWINCH to the program.
    void Resize(int columns) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = (unsigned short)columns;
        ioctl(fMaster, TIOCSWINSZ, &size);
    }
    void Type(const std::string& keys) { (void)!write(fMaster, keys.data(), keys.size()); }
    // Reads until text has appeared after position from (or the time is up); true when it has.
    bool WaitFor(const std::string& text, double seconds, size_t from = 0) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (fScreen.find(text, from) == std::string::npos) {
            if (Clock::now() >= end || !ReadSome(50)) {
                if (Clock::now() >= end) {
                    return false;
                }
            }
        }
        return true;
    }
    // Waits for the program's end; its exit status, or -1 after the time is up.
    int Finish(double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (Clock::now() < end) {
            ReadSome(20);
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fExited = true;
                while (ReadSome(20)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    const std::string& Screen() const { return fScreen; }
    struct termios Mode() const {
        struct termios mode = {};
        tcgetattr(fSlave, &mode);
        return mode;
    }

private:
    bool ReadSome(int timeoutMs) {
        struct pollfd ready = {fMaster, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t got = read(fMaster, buffer, sizeof(buffer));
        if (got <= 0) {
            return false;
        }
        fScreen.append(buffer, size_t(got));
        return true;
    }

    int fMaster = -1;
    int fSlave = -1;
    pid_t fPid = -1;
    bool fExited = false;
    std::string fScreen;
};

class PlayKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(addons);
        std::filesystem::copy_file(FAKE_ARCHIVE_PATH, addons + "/FakeArchive.so");
        std::string error;
        TToneSpec tone;
        tone.sampleRate = 8000;
        tone.channels = 1;
        tone.seconds = 30;
        ASSERT_TRUE(write_tone(dir / "long.wav", tone, error)) << error;
        tone.seconds = 2;
        ASSERT_TRUE(write_tone(dir / "short.wav", tone, error)) << error;
    }

    std::vector<std::string> Args(const std::vector<std::string>& files) {
        std::vector<std::string> args{KESTRUNE_PLAY_PATH, "--silent", "--plugins", addons};
        args.insert(args.end(), files.begin(), files.end());
        return args;
    }
    std::vector<std::string> Env() {
        return {"TMPDIR=" + dir.path(), "FAKE_ARCHIVE_CLEANUP_MARK=" + dir / "cleaned"};
    }

    ScopedTempFolder dir;
    std::string addons = dir / "addons";
};

TEST_F(PlayKeys, PauseStopsTheClockSeekLandsAndNextAndPreviousMove) {
    TTerminalRun run(Args({dir / "long.wav", dir / "short.wav", dir / "long.wav"}), Env(), 100);
    ASSERT_TRUE(run.Started());
    const struct termios before = run.Mode();
    ASSERT_TRUE(run.WaitFor("01/03  long.wav", 5)) << run.Screen();

    // Right arrow: 10 s further at once.
    ASSERT_TRUE(run.WaitFor("0:00 / 0:30", 3)) << run.Screen();
    const size_t typedAt = run.Screen().size();
    run.Type("\x1b[C");
    EXPECT_TRUE(run.WaitFor("0:1", 3, typedAt)) << run.Screen().substr(typedAt);
    EXPECT_EQ(run.Mode().c_lflag & (ICANON | ECHO), 0u) << "raw while playing";

    // Paused for a second and a half, the clock stays where it was.
    run.Type(" ");
    ASSERT_TRUE(run.WaitFor("paused", 3)) << run.Screen();
    const size_t pausedAt = run.Screen().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.WaitFor("never shown", 0.1);
    const std::string whilePaused = run.Screen().substr(pausedAt);
    EXPECT_EQ(whilePaused.find(" / 0:30"), std::string::npos)
        << "no clock moved while paused: " << whilePaused;
    run.Type("p");

    // Volume down, as a note on the line.
    run.Type("9");
    EXPECT_TRUE(run.WaitFor("volume 90%", 3)) << run.Screen();

    // Next: the rest of the first track is left; previous from the second goes back to the first.
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("stopped at 0:1", 3)) << run.Screen();
    ASSERT_TRUE(run.WaitFor("02/03  short.wav", 3)) << run.Screen();
    const size_t secondAt = run.Screen().size();
    run.Type("b");
    ASSERT_TRUE(run.WaitFor("01/03  long.wav", 3, secondAt)) << run.Screen().substr(secondAt);
    run.Type("n");
    ASSERT_TRUE(run.WaitFor("02/03  short.wav  played 0:02", 5, secondAt)) << run.Screen();

    // Up: 60 s on a 30 s track ends it, with next to nothing of it heard.
    ASSERT_TRUE(run.WaitFor("03/03  long.wav", 3)) << run.Screen();
    run.Type("\x1b[A");
    ASSERT_TRUE(run.WaitFor("03/03  long.wav  played 0:0", 3)) << run.Screen();
    EXPECT_EQ(run.Finish(5), 0) << run.Screen();
    // Every track heard counts as played, left early or not, with the time it was heard, not the
    // time seeks skipped: a few seconds of the first, the 2 s of the second, next to nothing of the
    // others.
    EXPECT_NE(run.Screen().find("5 played, 0 skipped, 0 failed, 0:0"), std::string::npos) << run.Screen();
    EXPECT_EQ(run.Mode().c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "mode restored";
}

TEST_F(PlayKeys, QuitAndSignalsRestoreTheTerminalAndCleanUp) {
    for (int number : {0, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number == 0 ? "q" : strsignal(number));
        std::filesystem::remove(dir / "cleaned");
        TTerminalRun run(Args({dir / "long.wav"}), Env(), 100);
        ASSERT_TRUE(run.Started());
        const struct termios before = run.Mode();
        ASSERT_TRUE(run.WaitFor("0:00 / 0:30", 5)) << run.Screen();
        if (number == 0) {
            run.Type("q");
        } else {
            run.Signal(number);
        }
        EXPECT_EQ(run.Finish(5), number == 0 ? 0 : 128 + number) << run.Screen();
        EXPECT_TRUE(std::filesystem::exists(dir / "cleaned")) << "Cleanup ran";
        EXPECT_EQ(run.Mode().c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "mode restored";
    }
}

// Ctrl-Z gives the terminal back in its own mode, and fg (SIGCONT) makes it raw again, so the keys
// work as before. The test's child leads a session of its own, an orphaned process group that Ctrl-Z
// does not stop, so the test stops it with SIGSTOP as the shell's job would be stopped.
TEST_F(PlayKeys, KeysWorkAgainAfterTheJobIsStoppedAndContinued) {
    TTerminalRun run(Args({dir / "long.wav"}), Env(), 100);
    ASSERT_TRUE(run.Started());
    const struct termios before = run.Mode();
    ASSERT_TRUE(run.WaitFor("0:00 / 0:30", 5)) << run.Screen();
    ASSERT_EQ(run.Mode().c_lflag & (ICANON | ECHO), 0u);
    auto mode_becomes = [&run](tcflag_t wanted) {
        for (int tries = 0; tries < 300; tries++) {
            if ((run.Mode().c_lflag & (ICANON | ECHO)) == wanted) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    run.Type("\x1a");
    EXPECT_TRUE(mode_becomes(before.c_lflag & (ICANON | ECHO))) << "the shell gets its mode back";
    ASSERT_EQ(kill(run.Pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(run.Pid(), &status, WUNTRACED), run.Pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(kill(run.Pid(), SIGCONT), 0);
    EXPECT_TRUE(mode_becomes(0)) << "raw again after fg";
    run.Type("q");
    EXPECT_EQ(run.Finish(5), 0) << "q still quits\n" << run.Screen();
    EXPECT_EQ(run.Mode().c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "mode restored";
}

// The redrawn lines of screen after from (each starts with "\r\033[K"), and the widest of them in
// columns, counting the CJK characters used here as two.
std::vector<std::string> redrawn_lines(const std::string& screen, size_t from, int& widest) {
    std::vector<std::string> lines;
    widest = 0;
    size_t start = from;
    while ((start = screen.find("\r\033[K", start)) != std::string::npos) {
        start += 4;
        size_t end = screen.find_first_of("\r\n", start);
        const std::string line =
            screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.empty()) {
            continue;
        }
        int columns = 0;
        for (unsigned char c : line) {
            if ((c & 0xC0) != 0x80) {
                columns += c >= 0xE3 && c <= 0xE9 ? 2 : 1;
            }
        }
        widest = std::max(widest, columns);
        lines.push_back(line);
    }
    return lines;
}

TEST_F(PlayKeys, TheLineFitsANarrowTerminalShorteningTheNameFirst) {
    const std::string longName = "A very long track name that goes on and on 日本語の曲名.wav";
    std::filesystem::copy_file(dir / "short.wav", dir / longName);
    TTerminalRun run(Args({dir / longName}), Env(), 40);
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Finish(10), 0) << run.Screen();
    int widest = 0;
    const std::vector<std::string> lines = redrawn_lines(run.Screen(), 0, widest);
    ASSERT_FALSE(lines.empty()) << run.Screen();
    // Past 39 columns the terminal would wrap the line and every redraw would add one.
    EXPECT_LE(widest, 39) << run.Screen();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("01/01  A very", 0), 0u) << "the number stays, the name is cut: " << line;
    }
    EXPECT_NE(run.Screen().find("0:00 / 0:02"), std::string::npos) << "the times stay whole\n"
                                                                   << run.Screen();
}

TEST_F(PlayKeys, TheLineFollowsTheTerminalWhenItNarrows) {
    const std::string wideName = "日本語の曲名が長く続くトラックです.wav";
    std::filesystem::copy_file(dir / "long.wav", dir / wideName);
    TTerminalRun run(Args({dir / wideName}), Env(), 120);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("0:00 / 0:30", 5)) << run.Screen();
    int widest = 0;
    redrawn_lines(run.Screen(), 0, widest);
    EXPECT_GT(widest, 50) << "the whole name at 120 columns";
    const size_t resizedAt = run.Screen().size();
    run.Resize(50);
    ASSERT_TRUE(run.WaitFor("\r\033[K", 3, resizedAt)) << "redrawn on SIGWINCH";
    run.WaitFor("never shown", 0.3);
    redrawn_lines(run.Screen(), resizedAt, widest);
    EXPECT_LE(widest, 49) << run.Screen().substr(resizedAt);
    run.Type("q");
    EXPECT_EQ(run.Finish(5), 0);
}

} // namespace

namespace {

TEST(PlayOnTerminal, AboutPrintsEveryBoxWithoutWaiting) {
    ScopedTempFolder dir;
    TTerminalRun run({KESTRUNE_PLAY_PATH, "--about"}, {"TMPDIR=" + dir.path()}, 100);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Finish(5), 0) << "nothing typed, and still done\n" << run.Screen();
    EXPECT_NE(run.Screen().find("About SndfileDecoder"), std::string::npos) << run.Screen();
}

} // namespace

namespace {

// An encrypted zip on a terminal: the password is asked once, unseen, a wrong answer is told and asked
// again, and the one that worked opens the next entries without another question.
TEST_F(PlayKeys, APasswordIsAskedUnseenOnceAndKeptForTheArchive) {
    std::string error;
    TToneSpec tone;
    tone.sampleRate = 8000;
    tone.channels = 1;
    tone.seconds = 0.3;
    ASSERT_TRUE(write_tone(dir / "a.wav", tone, error)) << error;
    ASSERT_TRUE(write_tone(dir / "b.wav", tone, error)) << error;
    const std::string archive = dir / "secret.zip";
    const TRunResult zipped =
        run_program({"/usr/bin/zip", "-q", "-j", "-P", "sesame", archive, dir / "a.wav", dir / "b.wav"});
    ASSERT_EQ(zipped.status, 0) << zipped.err;

    TTerminalRun run(Args({archive}), Env(), 120);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor("Password for " + archive, 5)) << run.Screen();
    EXPECT_EQ(run.Mode().c_lflag & ECHO, 0u) << "no echo while the password is typed";
    const size_t firstAt = run.Screen().size();
    run.Type("open barley\r");
    ASSERT_TRUE(run.WaitFor("Wrong password. Password for", 5, firstAt)) << run.Screen();
    run.Type("sesame\r");
    EXPECT_EQ(run.Finish(10), 0) << run.Screen();
    EXPECT_NE(run.Screen().find("2 played, 0 skipped, 0 failed"), std::string::npos) << run.Screen();
    EXPECT_EQ(run.Screen().find("sesame"), std::string::npos) << "the password is never shown";
    EXPECT_EQ(run.Screen().find("barley"), std::string::npos) << "nor a wrong one";
    size_t asks = 0;
    for (size_t at = run.Screen().find("Password for"); at != std::string::npos;
         at = run.Screen().find("Password for", at + 1)) {
        asks++;
    }
    EXPECT_EQ(asks, 2u) << run.Screen();
}

} // namespace
