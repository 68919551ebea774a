/*
 * What the dialog helpers ask of the system, checked without showing a window or starting a
 * program. Scripted backends take the place of alerts and launches: a test queues the answer or
 * sets the launch result, calls the helper, then reads back the recorded request. show_help and
 * show_url try a launch first and put up a warning only when it did not succeed, so their tests
 * look at both recorders.
 */
#include <base/dialogs.h>

#include <app/LaunchBackendScope.h>
#include <app/RecordingLaunchBackend.h>
#include <app/Roster.h>
#include <interface/AlertBackendScope.h>
#include <interface/InterfaceDefs.h>
#include <interface/ScriptedAlertBackend.h>

#include <gtest/gtest.h>
#include <tests/support/executable_folder.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// U+FF2F U+FF2B, the library's default label.
const std::string kFullWidthOK = "\xEF\xBC\xAF\xEF\xBC\xAB";

// The order of the members matters: each scope holds a pointer to the backend declared before it,
// and since members are destroyed in reverse, the scope ends while its backend still exists.
class DialogsTest : public ::testing::Test {
protected:
    ScriptedAlertBackend alerts;
    AlertBackendScope alertScope{&alerts};
    RecordingLaunchBackend launcher;
    LaunchBackendScope launcherScope{&launcher};
};

TEST_F(DialogsTest, ShowAlertGivesEachButtonItsShortcut) {
    struct Case {
        const char* labels[3];
        int32 escapeIndex;
        std::vector<char> shortcuts;
    };
    // A shortcut is the first byte of the label, lowered if it is a capital, except that the
    // button at the escape index gets Escape. With index 1, "Cancel", "Retry", "Delete" give 'c',
    // Escape, 'd'; an index of 3 or -1 names no button, so all three keep their letters.
    const Case cases[] = {
        {{"Cancel", "Retry", "Delete"}, 0, {B_ESCAPE, 'r', 'd'}},
        {{"Cancel", "Retry", "Delete"}, 1, {'c', B_ESCAPE, 'd'}},
        {{"Cancel", "Retry", "Delete"}, 2, {'c', 'r', B_ESCAPE}},
        {{"Cancel", "Retry", "Delete"}, 3, {'c', 'r', 'd'}},
        {{"Cancel", "Retry", "Delete"}, -1, {'c', 'r', 'd'}},
        // Only ASCII capitals are lowered; digits, small letters and other bytes stay.
        {{"1st", "again", "Zap"}, 7, {'1', 'a', 'z'}},
        {{"\xEF\xBC\xAF\xEF\xBC\xAB", "\xC3\x89tat", "_x"}, 9, {'\xEF', '\xC3', '_'}},
        // Absent buttons get nothing, even when they are the escape index.
        {{"Only", nullptr, nullptr}, 1, {'o'}},
        {{"Only", nullptr, nullptr}, 0, {B_ESCAPE}},
        {{"Yes", "No", nullptr}, 2, {'y', 'n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.labels[0]) + " escape " + std::to_string(c.escapeIndex));
        // Answers with the last button present: three shortcuts give 2, a lone button gives 0. The
        // helper must pass that index on unchanged.
        alerts.PushAnswer(int32(c.shortcuts.size()) - 1);
        int32 pressed = vornak::show_alert("head", "body", c.labels[0], c.labels[1], c.labels[2],
                                           c.escapeIndex, B_STOP_ALERT);
        EXPECT_EQ(pressed, int32(c.shortcuts.size()) - 1);
        AlertRequest shown = alerts.LastAlert();
        EXPECT_EQ(shown.shortcuts, c.shortcuts);
        EXPECT_EQ(shown.labels.size(), c.shortcuts.size());
        // The window title is fixed; the heading passed in becomes the first paragraph of the text
        // instead.
        EXPECT_EQ(shown.title, "Title");
        EXPECT_EQ(shown.text, "head\n\nbody");
        EXPECT_EQ(shown.type, B_STOP_ALERT);
        EXPECT_EQ(shown.width, B_WIDTH_AS_USUAL);
        EXPECT_EQ(shown.spacing, B_EVEN_SPACING);
    }
}

TEST_F(DialogsTest, ShowMsgDefaultsToTheFullWidthLabel) {
    alerts.PushAnswer(0);
    EXPECT_EQ(vornak::show_msg("", "", nullptr, B_IDEA_ALERT), 0);
    AlertRequest shown = alerts.LastAlert();
    ASSERT_EQ(shown.labels.size(), 1u);
    EXPECT_EQ(shown.labels[0], kFullWidthOK);
    // Two characters of three UTF-8 bytes each.
    EXPECT_EQ(shown.labels[0].size(), 6u);
    // The blank line between heading and body is added even when both are empty.
    EXPECT_EQ(shown.text, "\n\n");
    EXPECT_EQ(shown.title, "Title");
    // The single button gets a shortcut of 0, not its first letter as in show_alert.
    EXPECT_EQ(shown.shortcuts, std::vector<char>{0});
    EXPECT_EQ(shown.type, B_IDEA_ALERT);
    EXPECT_EQ(shown.width, B_WIDTH_AS_USUAL);
    EXPECT_EQ(shown.spacing, B_OFFSET_SPACING);

    // What the backend answers is what the caller gets, even an index without a button.
    alerts.PushAnswer(-1);
    EXPECT_EQ(vornak::show_msg("* About *", "text", "OK", B_INFO_ALERT), -1);
    EXPECT_EQ(alerts.LastAlert().labels, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts.LastAlert().text, "* About *\n\ntext");
}

TEST_F(DialogsTest, ShowHelpOpensTheDocumentOrWarnsWithItsPath) {
    const std::string here = executable_folder();
    struct Case {
        const char* fileName;
        status_t result;
        bool opened;
        // The document handed to the launcher, "" when the name resolves to nothing.
        std::string launched;
        // The path the warning names.
        std::string shownPath;
    };
    // A relative name is looked up beside the executable, an absolute one is taken as it is.
    // B_ALREADY_RUNNING counts as opened, because the document reached an application that was
    // already there. The two unresolvable names have B_OK set, so their failure cannot come from
    // the launcher.
    const Case cases[] = {
        {"help.html", B_OK, true, here + "/help.html", ""},
        {"help.html", B_ALREADY_RUNNING, true, here + "/help.html", ""},
        {"/usr/share/doc/x.html", B_OK, true, "/usr/share/doc/x.html", ""},
        {"help.html", B_LAUNCH_FAILED_NO_PREFERRED_APP, false, here + "/help.html", here + "/help.html"},
        {"/usr/share/doc/x.html", B_ERROR, false, "/usr/share/doc/x.html", "/usr/share/doc/x.html"},
        // Unresolvable names leave the entry unset: nothing is launched and the warning names no path.
        {"", B_OK, false, "", ""},
        {"no-such-folder/help.html", B_OK, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + " " + std::to_string(c.result));
        // Both recorders are emptied for each case, so the counts below belong to this call alone.
        alerts.Clear();
        launcher.Clear();
        launcher.SetResult(c.result);
        EXPECT_EQ(vornak::show_help(c.fileName, "No help", "Cannot open "), c.opened);
        std::vector<RecordingLaunchBackend::Launch> launches = launcher.Launches();
        if (c.launched.empty()) {
            EXPECT_TRUE(launches.empty());
        } else {
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_TRUE(launches[0].isDocument);
            EXPECT_EQ(launches[0].target, c.launched);
        }
        if (c.opened) {
            EXPECT_EQ(alerts.CountAlerts(), 0u);
            continue;
        }
        ASSERT_EQ(alerts.CountAlerts(), 1u);
        AlertRequest shown = alerts.LastAlert();
        EXPECT_EQ(shown.text, "No help\n\nCannot open " + c.shownPath);
        EXPECT_EQ(shown.labels, std::vector<std::string>{kFullWidthOK});
        EXPECT_EQ(shown.type, B_WARNING_ALERT);
        EXPECT_EQ(shown.spacing, B_OFFSET_SPACING);
    }
    // Looking up a name in an absent folder must not create that folder.
    EXPECT_FALSE(std::filesystem::exists(here + "/no-such-folder"));
}

TEST_F(DialogsTest, ShowUrlHandsTheWholeAddressToTheHtmlApplicationOrWarns) {
    // 1030 bytes, with a query and quotes, to show that the address is neither cut to a fixed
    // buffer nor quoted or escaped on its way.
    const std::string longAddress = "https://example.org/" + std::string(1000, 'q') + "?a=1&b='2'";
    struct Case {
        std::string url;
        status_t result;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/", B_OK, true},
        {"https://example.org/", B_ALREADY_RUNNING, true},
        {"https://example.org/" + std::string(235, 'x'), B_OK, true}, // exactly 255 bytes
        {longAddress, B_OK, true},
        {"https://example.org/", B_LAUNCH_FAILED_NO_PREFERRED_APP, false},
        {longAddress, B_LAUNCH_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.url.size()) + " bytes, " + std::to_string(c.result));
        alerts.Clear();
        launcher.Clear();
        launcher.SetResult(c.result);
        EXPECT_EQ(vornak::show_url(c.url.c_str(), "No browser", "Cannot open "), c.opened);
        std::vector<RecordingLaunchBackend::Launch> launches = launcher.Launches();
        // One launch is recorded for failures too: the helper tries once and then warns, with no
        // second attempt.
        ASSERT_EQ(launches.size(), 1u);
        // The application is chosen by MIME type, and the address travels as its only argument
        // rather than as a document to open.
        EXPECT_FALSE(launches[0].isDocument);
        EXPECT_EQ(launches[0].target, "text/html");
        EXPECT_EQ(launches[0].args, std::vector<std::string>{c.url});
        if (c.opened) {
            EXPECT_EQ(alerts.CountAlerts(), 0u);
            continue;
        }
        ASSERT_EQ(alerts.CountAlerts(), 1u);
        AlertRequest shown = alerts.LastAlert();
        // The warning repeats the address in full, even the 1030-byte one.
        EXPECT_EQ(shown.text, "No browser\n\nCannot open " + c.url);
        EXPECT_EQ(shown.labels, std::vector<std::string>{kFullWidthOK});
        EXPECT_EQ(shown.type, B_WARNING_ALERT);
    }
}

} // namespace
