// The cover view on the Qt desktop: the picture fills as much of the view as its proportions allow,
// centred, and a track without one (or with a picture that cannot be read) leaves the plain frame.

#include <host/desktop/TCoverView.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/solid_picture.h>

#include <interface/Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#ifdef KESTRUNE_TEST_QT
#include <tests/host/desktop/quit_desktop_at_end.h>
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <interface/qt/desktop_leak_suppressions.h>

#include <QImage>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

// Drops the alpha byte, so that pixels compare equal to plain 0xRRGGBB values.
QRgb rgb_at(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}

// JPEG is lossy: a solid colour comes back within a few steps.
::testing::AssertionResult near_colour(QRgb got, QRgb expected) {
    // Each channel is compared on its own and may be off by 4: a red of 200 passes from 196 to
    // 204.
    if (std::abs(qRed(got) - qRed(expected)) <= 4 && std::abs(qGreen(got) - qGreen(expected)) <= 4 &&
        std::abs(qBlue(got) - qBlue(expected)) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << got << " is not near " << expected;
}

// Holds a 160 x 160 window filled by one cover view, with three test pictures in a temporary
// folder. The window and view are driven through the BeOS-style calls, while the Qt widget behind
// them is used only to take screenshots.
class CoverViewTest : public QtDesktopTest {
protected:
    void SetUp() override {
        QtDesktopTest::SetUp();
        // The pictures come before the window, so a skip here leaves nothing open.
        if (!write_solid_picture(folder.path() + "/wide.png", 40, 20, 200, 20, 20) ||
            !write_solid_picture(folder.path() + "/tall.jpg", 10, 30, 20, 20, 200) ||
            !write_solid_picture(folder.path() + "/scan.png", 2100, 1050, 20, 160, 20))
            GTEST_SKIP() << "Python's Pillow is not installed (scripts/install-deps installs python3-pil)";
        // A BRect includes both its edges, so 40 to 199 is 160 pixels, the same as the view's 0 to
        // 159.
        window = new BWindow(BRect(40, 40, 199, 199), "Cover", B_TITLED_WINDOW, 0);
        cover = new TCoverView(BRect(0, 0, 159, 159), "cover");
        window->AddChild(cover);
        window->Show();
        widget = WaitForTopLevel("window");
        ASSERT_NE(widget, nullptr);
    }

    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when window is still null. Quit must be called
        // with the window locked, and it deletes the window together with the view, so neither is
        // deleted here.
        if (window != nullptr && window->Lock())
            window->Quit();
    }

    QImage Shot() {
        // Qt widgets may only be touched on the GUI thread, so the grab runs there and the image
        // is handed back through the captured variable.
        QImage shot;
        OnGui([&] { shot = widget->grab().toImage(); });
        return shot;
    }

    ScopedTempFolder folder;
    BWindow* window = nullptr;
    TCoverView* cover = nullptr;
    QWidget* widget = nullptr;
};

struct CoverCase {
    const char* file;
    BRect pictureBounds;
    // 156 x 156 pixels inside a margin of 2.
    BRect shownAt;
    QRgb colour;
};

TEST_F(CoverViewTest, ShowsThePictureScaledWithItsProportions) {
    // The picture is scaled to the tighter side and centred. At 40 x 20 it becomes 156 wide and 78
    // high, with its top at 2 + (156 - 78) / 2 = 41 and its bottom at 118. At 10 x 30 it becomes
    // 52 x 156, from 54 to 105 across. The 2100-pixel scan needs a factor of 3, since half of it
    // is 1050 and still over 1024; that gives 700 x 350.
    const CoverCase cases[] = {
        {"wide.png", BRect(0, 0, 39, 19), BRect(2, 41, 157, 118), 0xc81414},
        {"tall.jpg", BRect(0, 0, 9, 29), BRect(54, 2, 105, 157), 0x1414c8},
        // Reduced by 3 as it is read, to within 1024 pixels.
        {"scan.png", BRect(0, 0, 699, 349), BRect(2, 41, 157, 118), 0x14a014},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.path() + "/" + c.file;
        // The window has its own thread, so the view is called under the window's lock. The
        // answers are copied out and checked after Unlock.
        window->Lock();
        EXPECT_EQ(cover->SetCover(path), B_OK);
        const bool has = cover->HasCover();
        const std::string shownPath = cover->CoverPath();
        const BRect bounds = cover->PictureBounds();
        const BRect rect = cover->PictureRect();
        window->Unlock();
        EXPECT_TRUE(has);
        EXPECT_EQ(shownPath, path);
        EXPECT_EQ(bounds, c.pictureBounds);
        EXPECT_EQ(rect, c.shownAt);
        // Inside the rectangle the picture, outside it the ground, on the edge the frame.
        const QImage shot = Shot();
        const int middleX = int(c.shownAt.left + c.shownAt.right) / 2;
        const int middleY = int(c.shownAt.top + c.shownAt.bottom) / 2;
        EXPECT_TRUE(near_colour(rgb_at(shot, middleX, middleY), c.colour));
        // One pixel in from two opposite corners, which shows that the picture really fills the
        // rectangle PictureRect reports.
        EXPECT_TRUE(near_colour(rgb_at(shot, int(c.shownAt.left) + 1, int(c.shownAt.top) + 1), c.colour));
        EXPECT_TRUE(near_colour(rgb_at(shot, int(c.shownAt.right) - 1, int(c.shownAt.bottom) - 1), c.colour));
        // The point lies 3 pixels outside the picture on whichever side has room. The wide picture
        // touches the left margin, so x stays in the middle and y is 38; for the tall one x is 51
        // and y stays in the middle.
        const int outsideX = c.shownAt.left > 2 ? int(c.shownAt.left) - 3 : middleX;
        const int outsideY = c.shownAt.top > 2 ? int(c.shownAt.top) - 3 : middleY;
        EXPECT_EQ(rgb_at(shot, outsideX, outsideY), 0xe8e8e8u);
        EXPECT_EQ(rgb_at(shot, 0, 80), 0xbebebeu);
    }
}

TEST_F(CoverViewTest, ATrackWithoutAReadablePictureLeavesThePlainFrame) {
    // It begins with a JPEG's marker bytes but holds no image, so the file opens and then fails to
    // decode. That is why its status differs from the missing file's.
    std::ofstream(folder.path() + "/cut.jpg") << std::string("\xff\xd8\xff\xe0 half a picture", 20);
    window->Lock();
    ASSERT_EQ(cover->SetCover(folder.path() + "/wide.png"), B_OK);
    window->Unlock();
    struct EmptyCase {
        std::string path;
        status_t status;
    };
    const EmptyCase cases[] = {
        {"", B_OK},
        {folder.path() + "/cut.jpg", B_BAD_DATA},
        {folder.path() + "/gone.png", B_ENTRY_NOT_FOUND},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.path);
        window->Lock();
        // A good cover is set again before every case, so there is a picture for the next call to
        // clear.
        ASSERT_EQ(cover->SetCover(folder.path() + "/wide.png"), B_OK);
        // An empty path is the normal way to say a track has no cover, so it succeeds, while the
        // two failures report a cause. All three leave the view empty.
        EXPECT_EQ(cover->SetCover(c.path), c.status);
        const bool has = cover->HasCover();
        const std::string shownPath = cover->CoverPath();
        const bool placed = cover->PictureRect().IsValid();
        window->Unlock();
        EXPECT_FALSE(has);
        EXPECT_EQ(shownPath, "");
        EXPECT_FALSE(placed);
        // The last track's picture does not stay behind.
        const QImage shot = Shot();
        // The wide picture covered this point, as it spans rows 41 to 118, so finding the ground
        // colour here proves it was erased.
        EXPECT_EQ(rgb_at(shot, 80, 80), 0xe8e8e8u);
        EXPECT_EQ(rgb_at(shot, 159, 80), 0xbebebeu);
    }
}

#else

// Keeps a test in builds without Qt, so that the run reports a skip with its cause instead of
// nothing.
TEST(CoverView, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module";
}

#endif

} // namespace
