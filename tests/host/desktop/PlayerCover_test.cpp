// kestrune-player's window with the real add-ons, in this process on Qt's offscreen platform: the
// cover view holds the picture of the track playing, from beside the track in its archive or from
// inside the track, as the core extracted it.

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

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#ifdef KESTRUNE_TEST_QT
#include <tests/platform/interface/qt_desktop_test_support.h>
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

    // Plays `file` in the window and returns what the cover view held once playing ended.
    TCoverState PlayAndLook(const std::string& file) {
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
        messenger.SendMessage(TPlayerWindow::kMsgPlay);
        // The track is short; the view keeps the last track's picture after the run.
        TCoverState seen;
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

#else

TEST(PlayerCover, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module";
}

#endif

} // namespace
