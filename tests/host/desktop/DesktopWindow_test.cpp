// kestrune-player's window driven as a user drives it, on a virtual X display: the keys, the mouse
// and the file dialogs, through window_session.sh. Each session waits for what it needs to see.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <host/TPlayerSettings.h>
#include <host/TPlayerTexts.h>
#include <host/desktop/TPlayerWindow.h>
#include <tests/host/desktop/desktop_session.h>

#include <interface/ColumnListView.h>

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

class DesktopWindow : public DesktopSession {
protected:
    // steps (window_session.sh's helpers) against the player; its output, its error output and its
    // exit status ("exit N") last.
    TRunResult Steps(const std::string& steps) {
        const std::string work = folder.path() + "/session";
        std::filesystem::create_directories(work);
        return RunOnDisplay({WINDOW_SESSION_SCRIPT, KESTRUNE_PLAYER_PATH, work, steps});
    }

    // A zip with one tone in it, as Python's zipfile writes it.
    void Zip(const std::string& zip, const std::string& entry, const std::string& file) {
        TRunResult made = run_program(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').write(sys.argv[3], sys.argv[2])", zip,
             entry, file});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    const std::string album = folder.path() + "/album.zip";
    const std::string tone = folder.path() + "/tones/High E.wav";
};

bool ended_by_sigterm(const TRunResult& session) {
    return session.out.find("\nexit 143\n") != std::string::npos;
}

// Two hundred archives: End reaches the last row, Enter plays it.
TEST_F(DesktopWindow, TwoHundredArchivesScrollToTheLastRow) {
    const std::string many = folder.path() + "/many";
    std::filesystem::create_directories(many);
    for (int i = 1; i <= 200; i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "%03d", i);
        Zip(many + "/a" + name + ".zip", std::string("t") + name + ".wav", tone);
    }
    TRunResult session = Steps("start --paused '" + many +
                               "'; wait_title t001; click 1; press End Return; wait_out 200/200; finish");
    EXPECT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    EXPECT_TRUE(std::regex_search(session.out, std::regex("(^|\n)200/200  t200\\.wav  ")))
        << session.out << session.err;
}

// The lowest band of dark pixels at the list's left edge: its horizontal scroll bar's arrow, which
// sits at the list's foot.
int list_foot(const QImage& image, int left, int top, int height) {
    int foot = -1;
    for (int y = top + 130; y < top + height; y++) {
        for (int x = left + 12; x < left + 30; x++) {
            if (qGray(image.pixel(x, y)) < 100)
                foot = y - top;
        }
    }
    return foot;
}

// A taller window gives the list the room; the list's foot stays a scroll bar's height above the
// window's.
TEST_F(DesktopWindow, TheListTakesTheRoomAResizeGives) {
    const std::string before = folder.path() + "/before.png", after = folder.path() + "/after.png";
    TRunResult session = Steps("start --paused '" + album + "'; wait_title 'Low A'; frame; shot '" + before +
                               "'; resize 680 520; frame; shot '" + after + "'; finish");
    ASSERT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(
        session.out, frames,
        std::regex("frame (\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)\nframe 680x520\\+(\\d+)\\+(\\d+)")))
        << session.out;
    const int height = std::stoi(frames[2]), left = std::stoi(frames[3]), top = std::stoi(frames[4]);
    const int footBefore = list_foot(QImage(QString::fromStdString(before)), left, top, height);
    const int footAfter =
        list_foot(QImage(QString::fromStdString(after)), std::stoi(frames[5]), std::stoi(frames[6]), 520);
    EXPECT_GT(footBefore, height - 30) << height;
    EXPECT_GT(footAfter, 520 - 30);
    EXPECT_EQ(footAfter - footBefore, 520 - height);
}

// File → Open while the first track is open (paused): the file joins the playlist and plays after the
// album, in the same run.
TEST_F(DesktopWindow, AFileOpenedWhilePlayingJoinsTheRun) {
    TRunResult session =
        Steps("start --paused '" + album + "'; wait_title 'Low A'; press ctrl+o; wait_dialog; typein '" +
              tone + "'; xdotool key Return; wait_row_count 4; press ctrl+p; wait_out 04/04; finish");
    EXPECT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    EXPECT_TRUE(
        std::regex_search(session.out, std::regex("(^|\n)03/04  Sample Album/Bonus/High E\\.wav  decoded "
                                                  ".*\n04/04  High E\\.wav  decoded ")))
        << session.out << session.err;
}

// Dragging the seek bar's handle to its middle while paused: the track is left there when the window
// closes.
TEST_F(DesktopWindow, DraggingTheSeekBarMovesThroughTheTrack) {
    const std::string longTone = folder.path() + "/long.wav";
    TRunResult made =
        run_program({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", longTone, "synth", "20", "sine", "440"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The seek bar runs from x 64 to 449, 81 pixels down; its handle starts at the left. The time
    // played is shown left of it.
    TRunResult session =
        Steps("start --paused '" + longTone +
              "'; wait_title long.wav; mark 10 72 50 20; drag 68 256 81; wait_changed 10 72 50 20; "
              "finish");
    EXPECT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    std::smatch stopped;
    ASSERT_TRUE(
        std::regex_search(session.out, stopped, std::regex("01/01  long\\.wav  stopped at 0:(\\d\\d)")))
        << session.out;
    EXPECT_GE(std::stoi(stopped[1]), 7);
    EXPECT_LE(std::stoi(stopped[1]), 13);
}

// The rows edited while the first track is open (paused): the third moved up, the first (the one
// playing) removed, which ends it and plays what took its place; the list saved as m3u8 in that
// order, played again from a double-clicked row, then cleared and saved empty.
TEST_F(DesktopWindow, RowsAreMovedRemovedSavedAndCleared) {
    const std::string saved = folder.path() + "/saved.m3u8", empty = folder.path() + "/empty.m3u8";
    TRunResult session = Steps("start --paused '" + album +
                               "'; wait_title 'Low A'; click 3; press ctrl+Up; click 1; press Delete; "
                               "wait_out 'Middle C'; press ctrl+s; wait_dialog; typein '" +
                               saved + "'; xdotool key Return; wait_file '" + saved +
                               "'; dclick 2; wait_out_count 'Middle C' 2; " +
                               "menu 66 4; press ctrl+s; wait_dialog; typein '" + empty +
                               "'; xdotool key Return; wait_file '" + empty + "'; finish");
    EXPECT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    EXPECT_TRUE(
        std::regex_search(session.out, std::regex("(^|\n)01/03  Sample Album/Low A\\.flac  stopped at 0:00\n"
                                                  "01/02  Sample Album/Bonus/High E\\.wav  decoded .*\n"
                                                  "02/02  Sample Album/Middle C\\.ogg  decoded .*\n"
                                                  "02/02  Sample Album/Middle C\\.ogg  decoded ")))
        << session.out << session.err;
    EXPECT_TRUE(std::regex_match(
        folder.read("saved.m3u8"),
        std::regex("#EXTM3U\n#EXTINF:\\d+,High E\\.wav\n#KESTRUNE-ENTRY:Sample Album/Bonus/High "
                   "E\\.wav\n" +
                   album +
                   "\n#EXTINF:\\d+,Middle C\\.ogg\n#KESTRUNE-ENTRY:Sample "
                   "Album/Middle C\\.ogg\n" +
                   album + "\n")))
        << folder.read("saved.m3u8");
    EXPECT_EQ(folder.read("empty.m3u8"), "#EXTM3U\n");
}

// A list with a row removed is what the next start opens: the window keeps it as a playlist beside
// its settings.
TEST_F(DesktopWindow, AnEditedListIsWhatTheNextStartOpens) {
    TRunResult first = Steps("start --paused '" + album +
                             "'; wait_title 'Low A'; click 1; press Delete; "
                             "wait_out 02/02; finish");
    ASSERT_TRUE(ended_by_sigterm(first)) << first.out << first.err;
    const std::string kept = temp + "/config/kestrune/kestrune-player.m3u8";
    EXPECT_NE(folder.read("tmp/config/kestrune/kestrune-player.ini").find("1 = " + kept + "\n"),
              std::string::npos)
        << folder.read("tmp/config/kestrune/kestrune-player.ini");
    TRunResult second = Steps("start --paused; wait_title 'Middle C'; finish");
    EXPECT_TRUE(ended_by_sigterm(second)) << second.out << second.err;
    EXPECT_TRUE(std::regex_search(second.out,
                                  std::regex("(^|\n)01/02  Sample Album/Middle C\\.ogg  stopped at 0:00\n")))
        << second.out << second.err;
}

// An album as rippers pack it: a FLAC image and the cue sheet Exact Audio Copy writes (CRLF, REM
// lines, the WAV it ripped named), zipped by Info-ZIP's zip.
class DesktopCueAlbum : public DesktopWindow {
protected:
    void SetUp() override {
        DesktopWindow::SetUp();
        if (IsSkipped())
            return;
        const std::string folderName = folder.path() + "/The Band - Album Name";
        std::filesystem::create_directories(folderName);
        const std::string wav = folder.path() + "/Album.wav";
        for (const std::vector<std::string>& tool :
             {std::vector<std::string>{"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                       "synth", "3", "sine", "440"},
              std::vector<std::string>{"/usr/bin/flac", "-s", "-f", "-o", folderName + "/Album.flac", wav}}) {
            TRunResult made = run_program(tool);
            ASSERT_EQ(made.status, 0) << tool[0] << made.err;
        }
        folder.write("The Band - Album Name/Album.cue",
                     "REM GENRE Rock\r\nPERFORMER \"The Band\"\r\n"
                     "TITLE \"Album Name\"\r\nFILE \"Album.wav\" WAVE\r\n"
                     "  TRACK 01 AUDIO\r\n    TITLE \"First Song\"\r\n"
                     "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
                     "    TITLE \"Second Song\"\r\n    PERFORMER \"Guest\"\r\n"
                     "    INDEX 01 00:01:00\r\n  TRACK 03 AUDIO\r\n"
                     "    TITLE \"Third\"\r\n    INDEX 01 00:02:00\r\n");
        TRunResult zipped = run_program({"/usr/bin/env", "-C", folder.path(), "/usr/bin/zip", "-q", "-r",
                                         cueZip, "The Band - Album Name"});
        ASSERT_EQ(zipped.status, 0) << zipped.err;
    }

    const std::string cueZip = folder.path() + "/cue.zip";
};

// The window's rows are the sheet's tracks, with its titles, performers and album.
TEST_F(DesktopCueAlbum, TheRowsAreTheSheetsTracks) {
    setenv("TMPDIR", temp.c_str(), 1);
    TAddOnLoader loader;
    std::string error;
    ASSERT_EQ(loader.Load(KESTRUNE_ADDON_PATH, error), B_OK) << error;
    ASSERT_EQ(loader.Load(SNDFILE_DECODER_PATH, error), B_OK) << error;
    std::vector<std::vector<std::string>> shown;
    {
        THostPlayer player;
        player.SetPlugins(loader.Plugins());
        TNullSink sink;
        const TPlayerTexts texts;
        TPlayerState state;
        // On the kits' headless desktop: never shown, so it has no thread to quit.
        auto* window = new TPlayerWindow(player, loader.Plugins(), sink, texts, state, {});
        window->AddPaths({cueZip});
        auto* list = static_cast<BColumnListView*>(window->FindView("playlist"));
        for (int32 row = 0; row < list->CountRows(); row++) {
            shown.emplace_back();
            for (int32 column = 0; column < 4; column++)
                shown.back().push_back(list->CellText(row, column));
        }
        delete window;
        player.CleanupPlugins();
    }
    loader.UnloadAll();
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"1", "First Song", "The Band", "Album Name"},
                                                            {"2", "Second Song", "Guest", "Album Name"},
                                                            {"3", "Third", "The Band", "Album Name"}}));
}

// Played in the window, each of the sheet's tracks is its own turn, named as the sheet names it.
TEST_F(DesktopCueAlbum, TheWindowPlaysTheSheetsTracks) {
    TRunResult session = Steps("start --play '" + cueZip + "'; wait_out 03/03; finish");
    EXPECT_TRUE(ended_by_sigterm(session)) << session.out << session.err;
    EXPECT_TRUE(
        std::regex_search(session.out, std::regex("(^|\n)01/03  The Band \u2013 First Song  decoded 0:01.*\n"
                                                  "02/03  Guest \u2013 Second Song  decoded 0:01.*\n"
                                                  "03/03  The Band \u2013 Third  decoded 0:01")))
        << session.out << session.err;
}

} // namespace
