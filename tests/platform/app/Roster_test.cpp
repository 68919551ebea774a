/*
 * Checks launches at two levels: requests made through be_roster, and XdgOpenLaunchBackend called
 * directly. The first two tests install a RecordingLaunchBackend for the life of a
 * LaunchBackendScope, so they see what the roster passes on, what it refuses itself and that the
 * backend's status comes back unchanged. The others run a small shell script in place of the
 * opener, or name an opener that does not exist, and check how the outcome turns into a status_t.
 * The last one also launches through the default backend, so it depends on no scope being active.
 */
#include <app/Roster.h>

#include <app/LaunchBackendScope.h>
#include <app/RecordingLaunchBackend.h>
#include <app/XdgOpenLaunchBackend.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedTempFolder.h>
#include <tests/support/file_contents.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(Roster, LaunchesGoThroughTheInstalledLauncher) {
    struct Case {
        status_t answer;
    };
    for (status_t answer :
         {status_t(B_OK), status_t(B_ALREADY_RUNNING), status_t(B_LAUNCH_FAILED_NO_PREFERRED_APP)}) {
        SCOPED_TRACE(answer);
        RecordingLaunchBackend recorder(answer);
        // Declared after the recorder, so it is destroyed first and the launcher never points at a
        // dead recorder.
        LaunchBackendScope scope(&recorder);
        EXPECT_EQ(BRoster::Launcher(), &recorder);

        entry_ref ref;
        ref.directory_path = "/opt/app/docs";
        ref.set_name("Help File.html");
        const char* args[] = {"--page", "2"};
        // The 5 is a marker: reading -1 afterwards shows that Launch wrote the team even when the
        // answer is an error.
        team_id team = 5;
        EXPECT_EQ(be_roster->Launch(&ref, 2, args, &team), answer);
        EXPECT_EQ(team, -1);
        EXPECT_EQ(be_roster->Launch(&ref), answer);
        // The space, question mark and $(x) have to reach the backend untouched, in one argument.
        const char* url[] = {"https://example.org/a b?c=$(x)"};
        EXPECT_EQ(be_roster->Launch("text/html", 1, url), answer);

        auto launches = recorder.Launches();
        ASSERT_EQ(launches.size(), 3u);
        EXPECT_TRUE(launches[0].isDocument);
        EXPECT_EQ(launches[0].target, "/opt/app/docs/Help File.html");
        EXPECT_EQ(launches[0].args, (std::vector<std::string>{"--page", "2"}));
        EXPECT_TRUE(launches[1].args.empty());
        EXPECT_FALSE(launches[2].isDocument);
        EXPECT_EQ(launches[2].target, "text/html");
        EXPECT_EQ(launches[2].args, (std::vector<std::string>{url[0]}));
    }
    // The scope put the default back.
    EXPECT_NE(dynamic_cast<XdgOpenLaunchBackend*>(BRoster::Launcher()), nullptr);
}

TEST(Roster, BadLaunchRequestsAreRefusedBeforeTheLauncher) {
    RecordingLaunchBackend recorder;
    LaunchBackendScope scope(&recorder);
    // An entry_ref that was never set gives B_ENTRY_NOT_FOUND, while a null pointer gives
    // B_BAD_VALUE.
    entry_ref unset;
    EXPECT_EQ(be_roster->Launch(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(be_roster->Launch(&unset), B_ENTRY_NOT_FOUND);
    // The cast names the overload, as a bare nullptr converts to either pointer type.
    EXPECT_EQ(be_roster->Launch(static_cast<const char*>(nullptr), 0, nullptr), B_BAD_VALUE);
    // A count of 1 promises an argument; both a null array and a null element inside the array
    // break that promise.
    EXPECT_EQ(be_roster->Launch("text/html", 1, nullptr), B_BAD_VALUE);
    const char* withNull[] = {nullptr};
    EXPECT_EQ(be_roster->Launch("text/html", 1, withNull), B_BAD_VALUE);
    EXPECT_TRUE(recorder.Launches().empty());
}

TEST(Roster, XdgOpenLauncherPassesOneArgumentAndMapsTheExitStatus) {
    ScopedTempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    // A stand-in opener that records its arguments, one per line, and exits with a chosen code.
    std::string opener = dir.path() + "/opener";
    // The script appends to this file, so it has to be read back before later launches add their
    // own lines.
    std::string record = dir.path() + "/args";
    {
        // The enclosing block closes the stream, which flushes the script and ends write access
        // before the file is executed.
        std::ofstream script(opener);
        // The script takes its exit code from the file "code" and falls back to 0 while that file
        // does not exist, as in the first launch below.
        script << "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
               << record
               << "'; done\n"
                  "exit \"$(cat '"
               << dir.path() << "/code' 2>/dev/null || echo 0)\"\n";
    }
    // A file made by ofstream has no execute permission, and the opener has to be run as a
    // program.
    chmod(opener.c_str(), 0755);
    XdgOpenLaunchBackend launcher(opener.c_str());

    // Hostile text reaches the opener as exactly one argument and no shell runs it.
    std::string hostile = "https://example.org/?q=$(touch " + dir.path() + "/pwned)`id` 'x'; rm -rf /";
    EXPECT_EQ(launcher.LaunchType("text/html", {hostile}, nullptr), B_OK);
    EXPECT_EQ(read_file(record), hostile + "\n");
    // A non-zero result means the file is absent, so the touch inside the text was not run.
    EXPECT_NE(access((dir.path() + "/pwned").c_str(), F_OK), 0);

    struct Case {
        int code;
        status_t expected;
    };
    // Codes 2 and 3 have a status of their own; 1 and 4 both become the general B_LAUNCH_FAILED.
    const Case cases[] = {{0, B_OK},
                          {1, B_LAUNCH_FAILED},
                          {2, B_ENTRY_NOT_FOUND},
                          {3, B_LAUNCH_FAILED_NO_PREFERRED_APP},
                          {4, B_LAUNCH_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The temporary stream replaces the old code and is closed at the end of this statement,
        // before the opener reads the file.
        std::ofstream(dir.path() + "/code") << c.code << "\n";
        EXPECT_EQ(launcher.LaunchDocument("/some/file name.txt", {}, nullptr), c.expected);
    }
    // What would read as an option is not handed over.
    EXPECT_EQ(launcher.LaunchType("text/html", {"--help"}, nullptr), B_BAD_VALUE);
    EXPECT_EQ(launcher.LaunchDocument("relative.txt", {}, nullptr), B_BAD_VALUE);
    // Without an argument there is nothing to open, and the type alone is not enough.
    EXPECT_EQ(launcher.LaunchType("text/html", {}, nullptr), B_LAUNCH_FAILED_NO_PREFERRED_APP);
}

TEST(Roster, MissingOpenerIsAFailureStatus) {
    XdgOpenLaunchBackend missing("kestrune-no-such-opener");
    EXPECT_EQ(missing.LaunchDocument("/etc/hostname", {}, nullptr), B_LAUNCH_FAILED_APP_NOT_FOUND);
    // The real default: here xdg-open is normally absent; where it exists it must still answer.
    entry_ref ref;
    ASSERT_EQ(ref.set_path("/nonexistent-kestrune-file"), B_OK);
    // The path is well formed but names nothing, so success is wrong on either branch; the exact
    // status is known only when xdg-open is not installed.
    status_t status = be_roster->Launch(&ref);
    if (system("command -v xdg-open >/dev/null 2>&1") != 0)
        EXPECT_EQ(status, B_LAUNCH_FAILED_APP_NOT_FOUND);
    else
        EXPECT_NE(status, B_OK);
}
