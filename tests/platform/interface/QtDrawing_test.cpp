// Views on the Qt desktop that draw and take typing: what a view draws is what the user sees, scaled
// where it is drawn scaled; buttons show the desktop's standard icons; a text view whose typing is
// hidden shows no character, and Enter presses the window's default button.

#include <tests/platform/interface/interface_test_support.h>

#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/StandardIcon.h>
#include <interface/TextControl.h>
#include <interface/TextView.h>
#include <interface/Window.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tests/platform/interface/qt_desktop_test_support.h>

#include <interface/qt/desktop_leak_suppressions.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Whether `bitmap` (B_RGBA32) has a pixel that is not wholly transparent.
bool has_visible_pixel(const BBitmap& bitmap) {
    const auto* bits = static_cast<const uint8*>(bitmap.Bits());
    const int32 width = int32(bitmap.Bounds().Width()) + 1;
    const int32 height = int32(bitmap.Bounds().Height()) + 1;
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            if (bits[y * bitmap.BytesPerRow() + x * 4 + 3] != 0)
                return true;
        }
    }
    return false;
}

// Two pixels side by side, drawn scaled into a band inside a frame.
class PixelPairView : public BView {
public:
    PixelPairView()
        : BView(BRect(0, 0, 99, 49), "pair", B_FOLLOW_LEFT_TOP, B_WILL_DRAW),
          fPair(BRect(0, 0, 1, 0), B_RGB32) {
        SetViewColor(255, 255, 255);
        Paint(0xff0000, 0x00ff00);
    }

    // Sets the two pixels (0xRRGGBB); B_RGB32 keeps each as a little-endian 0xffRRGGBB word.
    void Paint(uint32 left, uint32 right) {
        auto* words = static_cast<uint32*>(fPair.Bits());
        words[0] = 0xff000000 | left;
        words[1] = 0xff000000 | right;
    }

    void Draw(BRect) override {
        SetHighColor(0, 0, 0);
        StrokeRect(Bounds());
        DrawBitmap(&fPair, BRect(10, 10, 49, 29));
    }

private:
    BBitmap fPair;
};

QRgb rgb_at(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}

TEST_F(QtDesktopTest, AViewShowsWhatItDrawsScaled) {
    BWindow* window = new BWindow(BRect(40, 40, 139, 89), "Canvas", B_TITLED_WINDOW, 0);
    auto* view = new PixelPairView();
    window->AddChild(view);
    window->Show();
    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    QImage shot;
    OnGui([&] { shot = widget->grab().toImage(); });
    ASSERT_EQ(shot.size(), QSize(100, 50));
    // Each source pixel covers 20 x 20 (blended towards the other near the middle); the frame lies on the
    // view's edge pixels, the ground between.
    EXPECT_EQ(rgb_at(shot, 12, 20), 0xff0000u);
    EXPECT_EQ(rgb_at(shot, 47, 20), 0x00ff00u);
    EXPECT_EQ(rgb_at(shot, 70, 25), 0xffffffu);
    EXPECT_EQ(rgb_at(shot, 5, 40), 0xffffffu);
    EXPECT_EQ(rgb_at(shot, 0, 0), 0x000000u);
    EXPECT_EQ(rgb_at(shot, 99, 49), 0x000000u);

    // The bitmap drawn was a copy: changed later it shows only once the view is drawn again.
    window->Lock();
    view->Paint(0x0000ff, 0x0000ff);
    window->Unlock();
    OnGui([&] { shot = widget->grab().toImage(); });
    EXPECT_EQ(rgb_at(shot, 12, 20), 0xff0000u);
    window->Lock();
    view->Invalidate();
    window->Unlock();
    OnGui([&] { shot = widget->grab().toImage(); });
    EXPECT_EQ(rgb_at(shot, 12, 20), 0x0000ffu);
    EXPECT_EQ(rgb_at(shot, 47, 20), 0x0000ffu);
    window->Lock();
    window->Quit();
}

// The desktop's standard pictures reach the kit as bitmaps of about the size asked, and a button shows
// the one it is given beside its label until it is given another, or none.
TEST_F(QtDesktopTest, ButtonsShowTheDesktopsStandardIcons) {
    const standard_icon icons[] = {B_ICON_OPEN, B_ICON_PLAY,     B_ICON_PAUSE,
                                   B_ICON_STOP, B_ICON_PREVIOUS, B_ICON_NEXT};
    for (standard_icon which : icons) {
        SCOPED_TRACE(int(which));
        std::unique_ptr<BBitmap> icon = get_standard_icon(which, 16);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->ColorSpace(), B_RGBA32);
        EXPECT_GT(icon->Bounds().Width(), 0);
        EXPECT_LE(icon->Bounds().Width(), 15);
        EXPECT_LE(icon->Bounds().Height(), 15);
        EXPECT_TRUE(has_visible_pixel(*icon));
    }
    EXPECT_EQ(get_standard_icon(B_ICON_PLAY, 0), nullptr);

    std::unique_ptr<BBitmap> play = get_standard_icon(B_ICON_PLAY, 16);
    std::unique_ptr<BBitmap> pause = get_standard_icon(B_ICON_PAUSE, 16);
    ASSERT_TRUE(play && pause);
    BWindow* window = new BWindow(BRect(40, 40, 239, 89), "Icons", B_TITLED_WINDOW, 0);
    auto* button = new BButton(BRect(10, 10, 109, 39), "play", "Play", nullptr);
    button->SetIcon(play.get());
    window->AddChild(button);
    window->Show();
    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    // What the button shows, as an image of the bitmap's layout; null for no icon.
    auto shown = [&] {
        QImage image;
        OnGui([&] {
            auto* qtButton = widget->findChild<QPushButton*>();
            ASSERT_NE(qtButton, nullptr);
            EXPECT_EQ(qtButton->text(), "Play");
            if (!qtButton->icon().isNull())
                image = qtButton->icon()
                            .pixmap(qtButton->iconSize())
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
        });
        return image;
    };
    auto image_of = [](const BBitmap& bitmap) {
        return QImage(static_cast<const uchar*>(bitmap.Bits()), int(bitmap.Bounds().Width()) + 1,
                      int(bitmap.Bounds().Height()) + 1, bitmap.BytesPerRow(), QImage::Format_ARGB32)
            .copy();
    };
    EXPECT_EQ(shown(), image_of(*play));

    window->Lock();
    button->SetIcon(pause.get());
    window->Unlock();
    EXPECT_EQ(shown(), image_of(*pause));
    EXPECT_NE(image_of(*pause), image_of(*play));

    window->Lock();
    button->SetIcon(nullptr);
    window->Unlock();
    EXPECT_TRUE(shown().isNull());
    window->Lock();
    window->Quit();
}

TEST_F(QtDesktopTest, HiddenTypingShowsNoCharacterAndEnterPressesTheDefaultButton) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(40, 40, 339, 119), "Password", B_TITLED_WINDOW, 0);
    auto* field = new BTextControl(BRect(10, 10, 289, 33), "password", "Password", "", nullptr);
    field->TextView()->HideTyping(true);
    auto* ok = new BButton(BRect(200, 45, 289, 70), "ok", "OK", new BMessage('okay'));
    ok->SetTarget(BMessenger(target));
    window->AddChild(field);
    window->AddChild(ok);
    window->SetDefaultButton(ok);
    field->TextView()->MakeFocus(true);
    window->Show();
    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);

    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString shown;
    bool focused = false;
    OnGui([&] {
        auto* edit = widget->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        widget->activateWindow();
        focused = widget->focusWidget() == edit;
        QTest::keyClicks(edit, "s3cret");
        echo = edit->echoMode();
        shown = edit->displayText();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(focused) << "the field did not take the keyboard";
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(shown.size(), 6);
    EXPECT_FALSE(shown.contains("s3cret"));

    // Enter pressed OK; what was typed had reached the kit before the button's message left.
    std::vector<BMessage> messages = target->WaitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32('okay'));
    window->Lock();
    EXPECT_STREQ(field->Text(), "s3cret");
    EXPECT_TRUE(field->TextView()->IsTypingHidden());
    // Shown again, the text is there to read.
    field->TextView()->HideTyping(false);
    window->Unlock();
    OnGui([&] { shown = widget->findChild<QLineEdit*>()->displayText(); });
    EXPECT_EQ(shown, "s3cret");
    window->Lock();
    window->Quit();
    target->Lock();
    target->Quit();
}

} // namespace
