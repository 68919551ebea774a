#pragma once
// kestrune-player's tests on a virtual X display: the demo album in a temporary folder, and the
// player run there through a session script under xvfb-run.

#include <tests/host/host_test_support.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// The fixture needs the programs' paths, which a build with Qt gives.
#ifdef KESTRUNE_TEST_QT

inline bool on_path(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The player's environment: its TMPDIR, a settings folder of its own, and under AddressSanitizer no
// strict string checks, since the X keyboard library hands strndup a buffer with its length but no
// terminator, which is correct but which those checks report. A player on a session bus also unwinds
// whole allocation stacks: Qt has no frame pointers, and the suppression for the state its bus module
// keeps to the end can only match a whole stack (slow, so only there).
inline std::vector<std::string> session_environment(const std::string& temp, bool bus = false) {
    std::vector<std::string> env = {"TMPDIR=" + temp, "XDG_CONFIG_HOME=" + temp + "/config"};
    if (const char* asan = getenv("ASAN_OPTIONS"))
        env.push_back(std::string("ASAN_OPTIONS=") + asan + ":strict_string_checks=0" +
                      (bus ? ":fast_unwind_on_malloc=0" : ""));
    return env;
}

// The demo album in a temporary folder, and the player run on a virtual display with it.
class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("xvfb-run") || !on_path("xwininfo") || !on_path("xdotool"))
            GTEST_SKIP()
                << "xvfb-run, xwininfo or xdotool is not installed (scripts/install-deps installs them)";
        TRunResult made = run_program({KESTRUNE_MAKE_ALBUM_PATH, folder.path()});
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_TRUE(std::filesystem::create_directory(temp));
    }

    // script with its arguments on a virtual display of its own, with env added to the player's
    // environment, and on a session bus of its own when bus is true. Each test process looks for a
    // free display from a number of its own, but two started at once on a busy machine may still pick
    // the same one, and then the loser's player reaches no display at all; such a session is run
    // again, twice at most. -noreset: the server resets when its last client leaves, and the
    // player's first look at the display is such a client; a loaded machine may still be resetting
    // when the toolkit connects.
    TRunResult RunOnDisplay(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& env = {}, bool bus = false) {
        std::vector<std::string> command = {"/usr/bin/xvfb-run",
                                            "-a",
                                            "-n",
                                            std::to_string(100 + getpid() % 4000),
                                            "-s",
                                            "-screen 0 800x600x24 -noreset",
                                            "/bin/sh"};
        if (bus)
            command.insert(command.begin(), {"/usr/bin/dbus-run-session", "--"});
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = session_environment(temp, bus);
        environment.insert(environment.end(), env.begin(), env.end());
        TRunResult result;
        for (int attempt = 0; attempt < 3; attempt++) {
            result = run_program(command, environment);
            if (result.err.find("could not connect to display") == std::string::npos &&
                result.err.find("no desktop to show a window on") == std::string::npos)
                break;
        }
        return result;
    }

    ScopedTempFolder folder;
    // The add-on's work folder goes under this TMPDIR, so what the closing left behind can be seen.
    const std::string temp = folder.path() + "/tmp";
};

#endif
