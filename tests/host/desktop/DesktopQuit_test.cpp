// kestrune-player's every way of quitting, many times over on a virtual X display.

#include <tests/host/desktop/desktop_session.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Every way of quitting ends the player well, idle or with a track open, many times over: Qt is torn
// down on its own thread before the process exits, so no quit races the process's own clean-up.
TEST_F(DesktopSession, EveryWayOfQuittingExitsWell) {
    constexpr int kRuns = 20;
    for (const char* way : {"menu", "ctrl-q", "closebox", "sigterm"}) {
        TRunResult session = RunOnDisplay({QUIT_SESSION_SCRIPT, KESTRUNE_PLAYER_PATH,
                                           folder.path() + "/album.zip", way, std::to_string(kRuns)});
        ASSERT_EQ(session.status, 0) << way << "\n" << session.err;
        std::vector<std::string> statuses;
        std::regex exit_line("(^|\n)exit (\\d+)(?=\n)");
        for (std::sregex_iterator it(session.out.begin(), session.out.end(), exit_line), end; it != end; ++it)
            statuses.push_back((*it)[2]);
        // A quit on SIGTERM goes through the same clean-up and tells the signal, as kestrune-play does.
        const std::string expected = std::string(way) == "sigterm" ? "143" : "0";
        EXPECT_EQ(statuses, std::vector<std::string>(kRuns, expected)) << way << "\n" << session.err;
        EXPECT_EQ(session.err.find("Timers cannot be stopped"), std::string::npos) << way << "\n"
                                                                                   << session.err;
    }
}

} // namespace
