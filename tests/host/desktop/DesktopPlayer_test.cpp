// kestrune-player end to end on a virtual X display: it opens the demo album, plays it through the
// null sink, and its window is compared with what it should show, structurally.

#include <tests/host/desktop/desktop_session.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef KESTRUNE_TEST_QT
#include <QColor>
#include <QImage>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

// Dark text.
bool dark(QRgb pixel) {
    return qGray(pixel) < 100;
}

// The marked row's tint: the selection's blue, lightened (its text is dark, the rest white or grey).
bool tinted(QRgb pixel) {
    return qBlue(pixel) - qRed(pixel) > 25 && qGray(pixel) > 150;
}

// The row bands (first and last line) in which some pixel of columns [left, right) is `wanted`.
std::vector<std::pair<int, int>> text_bands(const QImage& image, int left, int right, int top, int bottom,
                                            bool (*wanted)(QRgb) = dark) {
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = top; y < bottom; y++) {
        bool dark = false;
        for (int x = left; x < right && !dark; x++)
            dark = wanted(image.pixel(x, y));
        if (dark && !inside)
            bands.push_back({y, y});
        if (dark)
            bands.back().second = y;
        inside = dark;
    }
    return bands;
}

// The window's screenshot and player_session.sh on top of the session.
class DesktopPlayer : public DesktopSession {
protected:
    // player_session.sh in mode (with its arguments) on file (empty: none), with env added to the
    // player's environment; on a session bus of its own when bus is true.
    TRunResult RunSession(const std::vector<std::string>& mode, const std::string& file,
                          const std::vector<std::string>& env = {}, bool bus = false) {
        std::vector<std::string> arguments = {PLAYER_SESSION_SCRIPT, KESTRUNE_PLAYER_PATH, file, shot};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        return RunOnDisplay(arguments, env, bus);
    }
    TRunResult RunSession(const std::vector<std::string>& mode) { return RunSession(mode, album); }

    const std::string album = folder.path() + "/album.zip";
    const std::string shot = folder.path() + "/player.png";
};

TEST_F(DesktopPlayer, PlaysTheDemoAlbumAndShowsIt) {
    TRunResult session = RunSession({"play"});
    // Closing the window cleaned the add-ons up: the player ended as SIGTERM asked (128 + 15) and no
    // extracted entry is left.
    ASSERT_EQ(session.status, 143) << session.err;
    const std::string work = temp + "/kestrune-" + std::to_string(geteuid()) + "/ZEPAR";
    EXPECT_TRUE(!std::filesystem::exists(work) || std::filesystem::is_empty(work)) << work;

    // The title names the track playing last: the tone in the album's sub-folder, whose files come
    // after the album folder's own.
    std::smatch window;
    ASSERT_TRUE(std::regex_search(
        session.out, window, std::regex("\"Kestrune Player — ([^\"]*)\".*  (\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)")))
        << session.out;
    EXPECT_EQ(window[1].str(), "High E.wav");
    const int width = std::stoi(window[2]), height = std::stoi(window[3]);
    const int left = std::stoi(window[4]), top = std::stoi(window[5]);

    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    ASSERT_LE(left + width, image.width());
    ASSERT_LE(top + height, image.height());
    // The playlist starts 128 pixels down and fills the rest of the window but for the cover's room
    // beside it: under its column header, one row per track of the album (three tones; the text file
    // and the folder entries are no tracks). Its number and title columns are read, above the
    // horizontal scroll bar.
    const int listLeft = left + 12, listRight = left + 200, listBottom = top + height - 30;
    std::vector<std::pair<int, int>> rows = text_bands(image, listLeft, listRight, top + 130, listBottom);
    ASSERT_EQ(rows.size(), 4u);
    // The playing track's row is marked, the last one only.
    std::vector<std::pair<int, int>> marked =
        text_bands(image, listLeft, listRight, top + 130, listBottom, tinted);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_LE(marked[0].first, rows[3].first);
    EXPECT_GE(marked[0].second, rows[3].second);
}

// Started paused on the first track, the Next button ends it there and the next track plays: the
// player's track lines (as the core reports each outcome) show the first stopped at once, the
// second played through.
TEST_F(DesktopPlayer, NextMovesToTheNextTrack) {
    // The Next button's middle, from the window's corner: the sixth button of the row under the menu.
    TRunResult session = RunSession({"next", "546", "47"});
    ASSERT_EQ(session.status, 143) << session.err;
    EXPECT_TRUE(
        std::regex_search(session.out, std::regex("(^|\n)01/03  Sample Album/Low A\\.flac  stopped at 0:00\n"
                                                  "02/03  Sample Album/Middle C\\.ogg  decoded 0:02")))
        << session.out;
}

// The window in German, as the environment asks: its title comes from the German table.
TEST_F(DesktopPlayer, SpeaksTheLanguageTheEnvironmentAsksFor) {
    TRunResult session =
        RunSession({"play"}, album,
                   {"LANGUAGE=de:en", "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=", "TITLE=Kestrune-Player"});
    ASSERT_EQ(session.status, 143) << session.err;
    EXPECT_NE(session.out.find("\"Kestrune-Player — High E.wav\""), std::string::npos) << session.out;
}

// What the window had is kept when it closes and is where the next start begins: the playlist, the
// place in it, the volume.
TEST_F(DesktopPlayer, KeepsItsPlaylistForTheNextStart) {
    TRunResult first = RunSession({"play"}, album, {}, false);
    ASSERT_EQ(first.status, 143) << first.err;
    const std::string kept = folder.read("tmp/config/kestrune/kestrune-player.ini");
    EXPECT_NE(kept.find("Count = 1\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("1 = " + album + "\n"), std::string::npos) << kept;
    // It played to the end, so the next start begins at the top.
    EXPECT_NE(kept.find("Current = 0\n"), std::string::npos) << kept;

    // Started without a file, it plays the kept playlist, from the place written there.
    std::string placed = std::regex_replace(kept, std::regex("Current = 0\n"), "Current = 2\n");
    placed = std::regex_replace(placed, std::regex("Volume = 100\n"), "Volume = 35\n");
    folder.write("tmp/config/kestrune/kestrune-player.ini", placed);
    TRunResult second = RunSession({"play"}, "");
    ASSERT_EQ(second.status, 143) << second.err;
    EXPECT_TRUE(
        std::regex_search(second.out, std::regex("(^|\n)02/03  Sample Album/Middle C\\.ogg  decoded")))
        << second.out;
    EXPECT_EQ(second.out.find("01/03"), std::string::npos) << second.out;
    EXPECT_NE(folder.read("tmp/config/kestrune/kestrune-player.ini").find("Volume = 35\n"),
              std::string::npos);
}

// A damaged settings file is told once and the defaults are used; closing writes a good one and
// keeps the damaged one aside.
TEST_F(DesktopPlayer, ADamagedSettingsFileIsToldOnce) {
    std::filesystem::create_directories(temp + "/config/kestrune");
    folder.write("tmp/config/kestrune/kestrune-player.ini", "[ Playback ]\nVolume = very loud\n");
    TRunResult session = RunSession({"play"});
    ASSERT_EQ(session.status, 143) << session.err;
    const std::regex told("settings file .* is damaged \\(bad value for Volume: \"very loud\"\\)");
    auto found = std::sregex_iterator(session.err.begin(), session.err.end(), told);
    EXPECT_EQ(std::distance(found, std::sregex_iterator()), 1) << session.err;
    EXPECT_NE(folder.read("tmp/config/kestrune/kestrune-player.ini").find("Volume = 100\n"),
              std::string::npos);
    EXPECT_EQ(folder.read("tmp/config/kestrune/kestrune-player.ini.damaged"),
              "[ Playback ]\nVolume = very loud\n");
}

// Media keys and the sound menu: on a session bus, a client reads what plays and sends Next.
TEST_F(DesktopPlayer, ServesTheMediaPlayerInterfacesOnTheSessionBus) {
    if (!on_path("dbus-run-session") || !on_path("busctl"))
        GTEST_SKIP() << "dbus-run-session or busctl is not installed";
    // The album's cover beside its tracks, as rippers leave it.
    TRunResult added =
        run_program({"/usr/bin/python3", "-c",
                     "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'a').writestr("
                     "'Sample Album/Folder.jpg', b'\\xff\\xd8\\xff\\xe0 not much of a picture')",
                     album});
    ASSERT_EQ(added.status, 0) << added.err;
    TRunResult session = RunSession({"mpris"}, album, {}, true);
    ASSERT_EQ(session.status, 143) << session.err;
    for (const char* field : {"\"mpris:trackid\" o \"/org/kestrune/Player/Track/0\"", "\"xesam:title\" s",
                              "Low A", "\"mpris:length\" x 2500000", "\"mpris:artUrl\" s \"file:///"})
        EXPECT_NE(session.out.find(field), std::string::npos) << field << " missing in\n" << session.out;
    // The cover is the picture extracted beside the track, a file the desktop can open.
    EXPECT_TRUE(std::regex_search(
        session.out, std::regex("\"mpris:artUrl\" s \"file://[^\"]*/album\\.zip/\\d+/Folder\\.jpg\"")))
        << session.out;
    // Next ended the first track at once, and the second played.
    EXPECT_TRUE(
        std::regex_search(session.out, std::regex("(^|\n)01/03  Sample Album/Low A\\.flac  stopped at 0:00\n"
                                                  "02/03  Sample Album/Middle C\\.ogg  decoded 0:02")))
        << session.out;
}

#else

TEST(DesktopPlayer, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module (Qt 6 Widgets not found, or KESTRUNE_QT=OFF)";
}

#endif

} // namespace
