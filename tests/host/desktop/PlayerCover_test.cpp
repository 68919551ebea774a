// kestrune-player's window with the real add-ons, in this process on Qt's offscreen platform: the
// cover view holds the picture of the track playing, from beside the track in its archive or from
// inside the track, as the core extracted it; the transport buttons carry the desktop's media icons;
// a cue sheet's rows keep its titles as they play.

#include <host/desktop/TCoverView.h>
#include <host/desktop/TPlayerWindow.h>

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <host/TPlayerSettings.h>
#include <host/TPlayerTexts.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>
#include <tests/support/run_program.h>
#include <tests/support/solid_picture.h>

#include <app/AppDefs.h>
#include <app/Messenger.h>
#include <interface/Bitmap.h>
#include <interface/ColumnListView.h>
#include <interface/StandardIcon.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#ifdef KESTRUNE_TEST_QT
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

// What the cover view holds, read with its window locked.
struct TCoverState {
    bool has = false;
    std::string path;
    BRect bounds;
};

class PlayerCoverTest : public QtDesktopTest {
protected:
    void SetUp() override {
        QtDesktopTest::SetUp();
        if (!write_solid_picture(Path("cover.jpg"), 120, 60, 200, 30, 30) ||
            !write_solid_picture(Path("front.png"), 64, 64, 30, 30, 200))
            GTEST_SKIP() << "Python's Pillow is not installed (scripts/install-deps installs python3-pil)";
        ASSERT_EQ(run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", Path("01 Dawn.wav"),
                       "synth", "0.2", "sine", "440"})
                      .first,
                  0);
        ASSERT_EQ(run({"/usr/bin/flac", "-s", "-f", "-o", Path("02 Noon.flac"), Path("01 Dawn.wav")}).first,
                  0);
        ASSERT_EQ(run({"/usr/bin/metaflac", "--import-picture-from=3||||" + Path("front.png"),
                       Path("02 Noon.flac")})
                      .first,
                  0);
        ASSERT_EQ(
            run({"/usr/bin/zip", "-q", "-j", Path("beside.zip"), Path("01 Dawn.wav"), Path("cover.jpg")})
                .first,
            0);
        ASSERT_EQ(run({"/usr/bin/zip", "-q", "-j", Path("inside.zip"), Path("02 Noon.flac")}).first, 0);
    }

    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }

    // Opens the window with `file` in its playlist, runs `look` with it shown, then quits it.
    void WithWindow(const std::string& file, const std::function<void(TPlayerWindow*)>& look) {
        THostPlayer player;
        EXPECT_EQ(player.InitCheck(), B_OK);
        TAddOnLoader loader;
        std::vector<std::string> errors;
        EXPECT_EQ(loader.LoadFolder(KESTRUNE_ADDON_DIR, errors), B_OK);
        player.SetPlugins(loader.Plugins());
        TNullSink sink;
        TPlayerTexts texts;
        TPlayerState state;
        std::promise<thread_id> gone;
        auto* window = new TPlayerWindow(player, loader.Plugins(), sink, texts, state,
                                         [&gone](thread_id t) { gone.set_value(t); });
        const BMessenger messenger(window);
        window->AddPaths({file});
        window->Show();
        look(window);
        BMessage quit(B_QUIT_REQUESTED);
        messenger.SendMessage(&quit);
        std::future<thread_id> ended = gone.get_future();
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the window did not quit";
        if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            status_t exitValue = B_OK;
            wait_for_thread(ended.get(), &exitValue);
        }
        loader.UnloadAll();
    }

    // Plays `file` in the window and returns what the cover view held once playing ended.
    TCoverState PlayAndLook(const std::string& file) {
        TCoverState seen;
        WithWindow(file, [&](TPlayerWindow* window) {
            BMessenger(window).SendMessage(TPlayerWindow::kMsgPlay);
            // The track is short; the view keeps the last track's picture after the run.
            for (int i = 0; i < 1000 && !seen.has; i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!window->Lock())
                    break;
                auto* cover = dynamic_cast<TCoverView*>(window->FindView("cover"));
                if (cover != nullptr) {
                    seen.has = cover->HasCover();
                    seen.path = cover->CoverPath();
                    seen.bounds = cover->PictureBounds();
                }
                window->Unlock();
            }
        });
        return seen;
    }

    ScopedTempFolder folder;
    // The add-on's work folder, where the covers are extracted, goes under the test's folder.
    ScopedEnv tmp{"TMPDIR", folder.path().c_str()};
    // No session bus: the window serves no media player interfaces here.
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
};

TEST_F(PlayerCoverTest, TheCoverViewHoldsThePictureOfTheTrackPlaying) {
    struct CoverCase {
        const char* archive;
        const char* picture;
        BRect bounds;
    };
    const CoverCase cases[] = {
        {"beside.zip", "cover.jpg", BRect(0, 0, 119, 59)},
        // The picture inside the FLAC, written out as a file for the front end.
        {"inside.zip", ".png", BRect(0, 0, 63, 63)},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.archive);
        const TCoverState seen = PlayAndLook(Path(c.archive));
        EXPECT_TRUE(seen.has);
        EXPECT_NE(seen.path.find(c.picture), std::string::npos) << seen.path;
        EXPECT_EQ(seen.bounds, c.bounds);
    }
}

// What the user sees on the window's button labelled one of `labels`: its label and its icon (null
// for none).
struct TShownButton {
    QString label;
    QImage icon;
};

TShownButton shown_button(const QStringList& labels) {
    TShownButton shown;
    run_on_desktop_thread([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->objectName() != "window")
                continue;
            for (QPushButton* button : top->findChildren<QPushButton*>()) {
                if (!labels.contains(button->text()))
                    continue;
                shown.label = button->text();
                if (!button->icon().isNull())
                    shown.icon = button->icon()
                                     .pixmap(button->iconSize())
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            }
        }
    });
    return shown;
}

// Whether the window shows a line of text that reads `text` (the status line, a label).
bool window_shows_text(const QString& text) {
    bool found = false;
    run_on_desktop_thread([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->objectName() != "window")
                continue;
            for (QLabel* label : top->findChildren<QLabel*>())
                found = found || label->text() == text;
        }
    });
    return found;
}

// Every transport button carries the desktop's picture for what it does beside its label, and the
// Pause button swaps to the play picture with its label while a track is paused, and back.
TEST_F(PlayerCoverTest, TheTransportButtonsCarryTheDesktopsMediaIcons) {
    WithWindow(Path("beside.zip"), [&](TPlayerWindow* window) {
        const BMessenger messenger(window);
        const QStringList pauseOrResume = {"Pause", "Resume"};
        const std::pair<QStringList, standard_icon> buttons[] = {
            {{"Open…"}, B_ICON_OPEN}, {{"Play"}, B_ICON_PLAY},         {pauseOrResume, B_ICON_PAUSE},
            {{"Stop"}, B_ICON_STOP},  {{"Previous"}, B_ICON_PREVIOUS}, {{"Next"}, B_ICON_NEXT},
        };
        for (const auto& [labels, which] : buttons) {
            SCOPED_TRACE(labels.join("/").toStdString());
            const TShownButton shown = shown_button(labels);
            ASSERT_FALSE(shown.label.isEmpty()) << "no such button";
            std::unique_ptr<BBitmap> icon = get_standard_icon(which, 16);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(shown.icon.size(),
                      QSize(int(icon->Bounds().Width()) + 1, int(icon->Bounds().Height()) + 1));
        }
        const QImage play = shown_button({"Play"}).icon;
        const QImage pause = shown_button(pauseOrResume).icon;
        ASSERT_NE(play, pause);

        // Started paused: the button says Resume with the play picture; pressed, Pause again.
        BMessage start(TPlayerWindow::kMsgPlay);
        start.AddBool("paused", true);
        messenger.SendMessage(&start);
        TShownButton shown;
        // The label and the icon reach the button one after the other: both are waited for.
        for (int i = 0; i < 500 && (shown.label != "Resume" || shown.icon != play); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = shown_button(pauseOrResume);
        }
        ASSERT_EQ(shown.label, "Resume");
        EXPECT_EQ(shown.icon, play);
        // The status line says so too.
        EXPECT_TRUE(window_shows_text("Paused"));
        messenger.SendMessage(TPlayerWindow::kMsgPause);
        for (int i = 0; i < 500 && (shown.label != "Pause" || shown.icon != pause); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = shown_button(pauseOrResume);
        }
        ASSERT_EQ(shown.label, "Pause");
        EXPECT_EQ(shown.icon, pause);
    });
}

// A cue sheet's rows keep the sheet's titles as they play: the add-on's title of a sheet's track
// names the performer too, which has a column of its own.
TEST_F(PlayerCoverTest, ASheetsRowsKeepItsTitlesAsTheyPlay) {
    ASSERT_EQ(run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", Path("Image.wav"), "synth", "2",
                   "sine", "440"})
                  .first,
              0);
    folder.write("Image.cue", "PERFORMER \"The Band\"\r\nTITLE \"Album Name\"\r\nFILE \"Image.wav\" WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n    TITLE \"First Song\"\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n    TITLE \"Second Song\"\r\n    PERFORMER \"Guest\"\r\n"
                              "    INDEX 01 00:01:00\r\n");
    ASSERT_EQ(
        run({"/usr/bin/zip", "-q", "-j", Path("sheet.zip"), Path("Image.wav"), Path("Image.cue")}).first, 0);
    std::vector<std::string> titles;
    WithWindow(Path("sheet.zip"), [&](TPlayerWindow* window) {
        BMessenger(window).SendMessage(TPlayerWindow::kMsgPlay);
        // Played through once the last row tells how its turn went.
        bool played = false;
        for (int i = 0; i < 1000 && !played; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!window->Lock())
                break;
            auto* list = static_cast<BColumnListView*>(window->FindView("playlist"));
            played = list->CountRows() == 2 && *list->CellText(1, 5) != '\0';
            if (played)
                titles = {list->CellText(0, 1), list->CellText(1, 1)};
            window->Unlock();
        }
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"First Song", "Second Song"}));
}

#else

TEST(PlayerCover, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module";
}

#endif

} // namespace
