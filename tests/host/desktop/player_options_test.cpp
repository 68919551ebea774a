// kestrune-player's command line: parsed as the terminal player's is, and answered before any
// window is asked for.

#include <host/desktop/player_options.h>

#include <tests/host/host_test_support.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds argument lists to parse_desktop_options and checks its return value, the options it fills
// in and its error text. The second test runs the built player as a process and expects the same
// error text on its error stream, after the program's name, with exit status 2. The wording is
// compared in full, so changing a message in the parser means changing it here too.
TEST(DesktopOptions, ParsesWhatItKnowsAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        const char* error; // empty: parses
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x", "a.zip"}, "unknown option -x"},
        {{"--volume", "101"}, "option --volume needs a number from 0 to 100"},
        {{"--volume=loud"}, "option --volume needs a number from 0 to 100"},
        {{"--volume"}, "option --volume needs a number from 0 to 100"},
        {{"--device"}, "option --device needs a name"},
        {{"--play=yes"}, "option --play takes no value"},
        {{"--null", "--device", "hw:0"}, "choose one of --null and --device"},
        {{"--volume=40", "--device", "hw:1", "a.zip", "--", "--play"}, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so nothing left by the case before can pass for this one's result;
        // a case that parses must leave error empty.
        TDesktopOptions options;
        std::string error;
        EXPECT_EQ(parse_desktop_options(c.args, options, error), c.error[0] == '\0') << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
    TDesktopOptions options;
    std::string error;
    // The last case again, now for its values: -- ends the options, so the --play after it lands
    // in files and play stays false.
    ASSERT_TRUE(
        parse_desktop_options({"--volume=40", "--device", "hw:1", "a.zip", "--", "--play"}, options, error));
    EXPECT_EQ(options.volume, 40);
    EXPECT_EQ(options.device, "hw:1");
    EXPECT_EQ(options.files, (std::vector<std::string>{"a.zip", "--play"}));
    EXPECT_FALSE(options.play);
    // options still holds the 40 from the call above, so the -1 below shows that a parse resets a
    // volume it is not given. --paused alone also turns play on.
    ASSERT_TRUE(parse_desktop_options({"--paused"}, options, error));
    EXPECT_TRUE(options.play && options.paused);
    EXPECT_EQ(options.volume, -1);
}

// Without a display: the answers come before the window is asked for.
TEST(DesktopOptions, TheProgramAnswersAsTheTerminalPlayerDoes) {
    TRunResult version = run_program({KESTRUNE_PLAYER_PATH, "--version"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestrune-player " KESTRUNE_VERSION "\n");
    TRunResult help = run_program({KESTRUNE_PLAYER_PATH, "--help"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the help free to change.
    EXPECT_EQ(help.out.rfind("Usage: kestrune-player", 0), 0u) << help.out;
    TRunResult bogus = run_program({KESTRUNE_PLAYER_PATH, "--bogus"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.err, "kestrune-player: unknown option --bogus\nTry 'kestrune-player --help'.\n");
    EXPECT_EQ(bogus.out, "");
}

} // namespace
