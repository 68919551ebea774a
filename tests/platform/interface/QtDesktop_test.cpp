// The kits on the Qt desktop, run on Qt's offscreen platform: what a user sees and presses.

#include <tests/platform/interface/interface_test_support.h>

#include <app/Invoker.h>
#include <base/window_helpers.h>
#include <interface/Alert.h>
#include <interface/Button.h>
#include <interface/CheckBox.h>
#include <interface/Desktop.h>
#include <interface/Font.h>
#include <interface/MenuBar.h>
#include <interface/MenuItem.h>
#include <interface/Screen.h>
#include <interface/Slider.h>
#include <interface/Window.h>
#include <interface/qt/desktop_leak_suppressions.h>
#include <kernel/OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#ifdef KESTRUNE_TEST_QT
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

// One alert with the keys pressed on it. A case with two buttons leaves labels[2] null and its
// shortcut 0.
struct KeyCase {
    const char* name;
    const char* labels[3];
    // Matched to labels by index; 0 gives the button no shortcut of its own, so the "enter" case
    // can only be answered through the default button.
    char shortcuts[3];
    // The keys pressed in turn; only the last one should close the alert.
    std::vector<Qt::Key> keys;
    // Index of the button that must answer, counted from 0 in the order of labels; this is what
    // Go() returns.
    int32 expected;
};

// Go() without an invoker blocks until a button answers, so each case runs it on a second thread
// while this one finds the dialog and presses keys on the GUI thread. The future then tells
// whether the alert is still open (timeout) or which button closed it.
TEST_F(QtDesktopTest, AlertButtonsAnswerTheirKeys) {
    const KeyCase cases[] = {
        {"letter of the first button", {"Cancel", "Retry", "Delete"}, {'c', B_ESCAPE, 'd'}, {Qt::Key_C}, 0},
        {"escape button", {"Cancel", "Retry", "Delete"}, {'c', B_ESCAPE, 'd'}, {Qt::Key_Escape}, 1},
        {"letter of the last button", {"Cancel", "Retry", "Delete"}, {'c', B_ESCAPE, 'd'}, {Qt::Key_D}, 2},
        // Without an escape button Escape must not close the alert with some other answer.
        {"no escape button", {"Yes", "No", nullptr}, {'y', 'n', 0}, {Qt::Key_Escape, Qt::Key_N}, 1},
        // Enter presses the default button, the last one.
        {"enter", {"Stop", "Go", nullptr}, {0, 0, 0}, {Qt::Key_Return}, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* alert = new BAlert("Question", "Which one?", c.labels[0], c.labels[1], c.labels[2],
                                 B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        // All three slots are set, also for two buttons, and before Go() starts, because from then
        // on another thread is using the alert.
        for (int32 i = 0; i < 3; i++)
            alert->SetShortcut(i, c.shortcuts[i]);
        // A future from std::async waits in its destructor for the call to end, so a round is over
        // only when its alert has been answered.
        auto answer = std::async(std::launch::async, [alert] { return alert->Go(); });
        QWidget* dialog = WaitForTopLevel("alert");
        ASSERT_NE(dialog, nullptr);
        QStringList labels;
        bool hasIcon = false;
        QString title;
        OnGui([&] {
            title = dialog->windowTitle();
            // The buttons are found by object name, button0 to button2. One that does not exist
            // adds nothing, so the size of the list is the number of buttons really shown.
            for (int i = 0; i < 3; i++) {
                if (auto* button = dialog->findChild<QPushButton*>(QString("button%1").arg(i)))
                    labels << button->text();
            }
            hasIcon = dialog->findChild<QLabel*>("icon") != nullptr;
        });
        EXPECT_EQ(title, "Question");
        EXPECT_EQ(labels.front(), c.labels[0]);
        EXPECT_EQ(labels.size(), c.labels[2] != nullptr ? 3 : 2);
        EXPECT_TRUE(hasIcon);
        for (Qt::Key key : c.keys) {
            // Keys go to the widget that has the focus, as they would from a keyboard, or to the
            // dialog if none has it. The focus is looked up anew for each key, on the GUI thread.
            OnGui([&] { QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key); });
            // The comparison is by value, not by position: with Escape then N, Escape must leave
            // the alert open for 100 ms and N is not checked here. A case that repeats its last
            // key earlier would skip the check for that press too.
            if (key != c.keys.back()) {
                EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
            }
        }
        // This has to be an ASSERT: get() on an alert that is still open would block without a
        // limit.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.expected);
    }
}

// Given an invoker, Go() returns at once, and the answer comes as the invoker's message with the
// button's index in "which". The looper stands in for the program waiting for it.
TEST_F(QtDesktopTest, AsynchronousAlertPostsTheButtonPressed) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    auto* alert = new BAlert("About", "Kestrune", "Close", "More", nullptr, B_WIDTH_AS_USUAL, B_EMPTY_ALERT);
    EXPECT_EQ(alert->Go(new BInvoker(new BMessage('albt'), BMessenger(target))), B_OK);
    QWidget* dialog = WaitForTopLevel("alert");
    ASSERT_NE(dialog, nullptr);
    // Starts as the wrong answer, so the check below cannot pass unless the lookup really ran.
    bool hasIcon = true;
    OnGui([&] {
        // The icon is looked up before the click, since the click ends the alert and the dialog
        // may go with it.
        hasIcon = dialog->findChild<QLabel*>("icon") != nullptr;
        dialog->findChild<QPushButton*>("button1")->click();
    });
    EXPECT_FALSE(hasIcon) << "an empty alert shows no icon";
    std::vector<BMessage> messages = target->WaitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32('albt'));
    int32 which = -1;
    EXPECT_EQ(messages[0].FindInt32("which", &which), B_OK);
    EXPECT_EQ(which, 1);
    target->Lock();
    target->Quit();
}

TEST_F(QtDesktopTest, WindowsFitTheRealScreen) {
    QRect geometry;
    OnGui([&] { geometry = QGuiApplication::primaryScreen()->geometry(); });
    BRect frame = BScreen().Frame();
    // Both rectangle types name the last pixel inside, not one past it: a screen 800 wide has
    // right() 799 in Qt and right 799 here, so the edges compare without adjusting.
    EXPECT_EQ(frame, BRect(geometry.left(), geometry.top(), geometry.right(), geometry.bottom()));
    EXPECT_FALSE(BScreen(screen_id{7}).IsValid());

    // Past the right and bottom edges: pulled back 5 pixels inside the real screen.
    BWindow* window = new BWindow(BRect(0, 0, 199, 99), "Fit", B_TITLED_WINDOW, 0);
    window->MoveTo(frame.right - 50, frame.bottom - 10);
    vornak::move_window_into_screen(window);
    // With a screen ending at 799, 799 the window is put at 749, 789 and must come back to 595,
    // 695: its 199 by 99 extent then ends at 794, five short of each edge.
    EXPECT_EQ(window->Frame().LeftTop(), BPoint(frame.right - 199 - 5, frame.bottom - 99 - 5));
    window->Lock();
    window->Quit();
}

TEST_F(QtDesktopTest, TextWidthsAreTheRealFontsWidths) {
    const char* text = "Installed Translators: Ünïcode";
    QFont plain = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The size is in points and must equal that of the kit's standard fonts, or the widths could
    // not match.
    plain.setPointSizeF(12);
    QFont bold = plain;
    bold.setBold(true);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(12);
    float plainWidth = 0, boldWidth = 0, fixedWidth = 0;
    OnGui([&] {
        plainWidth = float(QFontMetricsF(plain).horizontalAdvance(QString::fromUtf8(text)));
        boldWidth = float(QFontMetricsF(bold).horizontalAdvance(QString::fromUtf8(text)));
        fixedWidth = float(QFontMetricsF(fixed).horizontalAdvance(QString::fromUtf8(text)));
    });
    EXPECT_FLOAT_EQ(be_plain_font->StringWidth(text), plainWidth);
    EXPECT_FLOAT_EQ(be_bold_font->StringWidth(text), boldWidth);
    EXPECT_FLOAT_EQ(be_fixed_font->StringWidth(text), fixedWidth);
    // A length cuts the text in bytes, never in the middle of what the font measures.
    EXPECT_LT(be_plain_font->StringWidth(text, 9), plainWidth);

    // The width helpers take the real measure: label width rounded up, plus the box and the gap.
    BCheckBox box(BRect(0, 0, 10, 15), "box", text, nullptr);
    // The box starts only 10 wide, so the helper must really resize it. A label measuring 180.3
    // would give 181 + 22 = 203.
    vornak::adjust_cbox_width(&box);
    EXPECT_FLOAT_EQ(box.Frame().Width(), std::ceil(plainWidth) + 22);
}

TEST_F(QtDesktopTest, WindowShowsItsControlsAndClicksComeBackThroughTheLooper) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(40, 40, 339, 139), "Controls", B_TITLED_WINDOW, 0);
    auto* button = new BButton(BRect(10, 10, 109, 39), "play", "Play", new BMessage('play'));
    button->SetTarget(BMessenger(target));
    auto* check = new BCheckBox(BRect(10, 50, 159, 69), "loop", "Loop", new BMessage('loop'));
    check->SetTarget(BMessenger(target));
    window->AddChild(button);
    window->AddChild(check);
    window->Show();

    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    QString title, label;
    QRect geometry;
    OnGui([&] {
        title = widget->windowTitle();
        geometry = widget->geometry();
        // A check box is a QAbstractButton but no QPushButton, so this list holds just "Play",
        // while last() on the wider list below gives the check box, added second.
        auto buttons = widget->findChildren<QPushButton*>();
        label = buttons.size() == 1 ? buttons[0]->text() : QString();
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        widget->findChildren<QAbstractButton*>().last()->click();
    });
    EXPECT_EQ(title, "Controls");
    // BRect edges are inclusive: 40 to 339 is 300 pixels and 40 to 139 is 100.
    EXPECT_EQ(geometry, QRect(40, 40, 300, 100));
    EXPECT_EQ(label, "Play");

    std::vector<BMessage> messages = target->WaitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].what, uint32('play'));
    EXPECT_EQ(messages[1].what, uint32('loop'));
    // The click went through the window's looper, which set the value before invoking.
    window->Lock();
    EXPECT_EQ(check->Value(), B_CONTROL_ON);
    button->SetLabel("Pause");
    window->Unlock();
    // The label is read once, without polling, so the change made under the lock has to reach the
    // widget before this call runs.
    OnGui([&] { label = widget->findChild<QPushButton*>()->text(); });
    EXPECT_EQ(label, "Pause");

    // The user moves the real window: the kit's frame follows, so the screen helpers see it.
    // Qt moves the outer frame; the kit's frame is the content area inside it.
    OnGui([&] {
        widget->move(100, 120);
        // Read back after the move, because the content area's place depends on the size of the
        // window's border.
        geometry = widget->geometry();
    });
    const BRect moved(geometry.left(), geometry.top(), geometry.right(), geometry.bottom());
    // Had the window not moved, the loop below would end at once and the last check would prove
    // nothing.
    EXPECT_NE(moved.LeftTop(), BPoint(40, 40));
    // The kit's frame is updated from another thread; this polls for up to 500 x 10 ms, five
    // seconds.
    for (int i = 0; i < 500 && window->Frame() != moved; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window->Frame(), moved);

    window->Lock();
    window->Quit();
    target->Lock();
    target->Quit();
}

TEST_F(QtDesktopTest, MenuBarShowsItsMenusAndItsItemsReachTheirTargets) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(40, 40, 339, 139), "Menus", B_TITLED_WINDOW, 0);
    auto* file = new BMenu("File");
    file->AddItem(new BMenuItem("Open", new BMessage('open'), 'O'));
    auto* help = new BMenu("Help");
    auto* about = new BMenuItem("About", new BMessage('abou'));
    // Only this item is given a target, and only it is triggered below; "Open" is there for its
    // label and shortcut.
    about->SetTarget(BMessenger(target));
    help->AddItem(about);
    auto* bar = new BMenuBar(BRect(0, 0, 299, 19), "menu");
    bar->AddItem(file);
    bar->AddItem(help);
    window->AddChild(bar);
    window->Show();

    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    QStringList titles, items;
    QString shortcut;
    OnGui([&] {
        auto* menus = widget->findChild<QMenuBar*>();
        for (QAction* action : menus->actions()) {
            titles << action->text();
            for (QAction* item : action->menu()->actions())
                items << item->text();
        }
        shortcut = menus->actions()[0]->menu()->actions()[0]->shortcut().toString();
        // Triggering the action stands for choosing the item, without having to open the menu.
        menus->actions()[1]->menu()->actions()[0]->trigger();
    });
    EXPECT_EQ(titles, QStringList({"File", "Help"}));
    EXPECT_EQ(items, QStringList({"Open", "About"}));
    EXPECT_EQ(shortcut, "Ctrl+O");
    std::vector<BMessage> messages = target->WaitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32('abou'));

    window->Lock();
    window->Quit();
    target->Lock();
    target->Quit();
}

TEST_F(QtDesktopTest, ClickOnASlidersGrooveJumpsToThePointClicked) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(40, 40, 439, 79), "Seek", B_TITLED_WINDOW, 0);
    auto* slider = new BSlider(BRect(0, 0, 399, 29), "seek", nullptr, new BMessage('seek'), 0, 1000);
    slider->SetTarget(BMessenger(target));
    window->AddChild(slider);
    window->Show();
    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    OnGui([&] {
        auto* bar = widget->findChild<QSlider*>();
        // Three quarters along: on a bar 400 wide x is 300, which on the range 0 to 1000 means
        // about 750.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    });
    ASSERT_EQ(target->WaitFor(1).size(), 1u);
    // One click, one seek: what the GUI thread had queued is out once it answers again.
    OnGui([] {});
    // WaitFor(1) is content with the first message, so the messages are fetched again to catch a
    // second one from the same click.
    std::vector<BMessage> messages = target->Settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32('seek'));
    window->Lock();
    // A page step would have moved it to 10; the handle's own width blurs the point a little.
    EXPECT_NEAR(slider->Value(), 750, 40);
    window->Quit();
    target->Lock();
    target->Quit();
}

// Says no to the first quit request and yes to the second.
class StubbornWindow : public BWindow {
public:
    StubbornWindow() : BWindow(BRect(10, 10, 109, 59), "Stubborn", B_TITLED_WINDOW, 0) {}
    // The first call makes the count 1, which is not above 1, so the answer is no; the second
    // makes it 2 and the window may quit.
    bool QuitRequested() override { return ++fAsked > 1; }
    // Atomic because the window's thread counts while the test's thread reads.
    std::atomic<int> fAsked{0};
};

TEST_F(QtDesktopTest, CloseBoxAsksTheWindowWhichDecides) {
    auto* window = new StubbornWindow();
    window->Show();
    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    OnGui([&] { widget->close(); });
    for (int i = 0; i < 500 && window->fAsked.load() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window->fAsked.load(), 1);
    EXPECT_NE(WaitForTopLevel("window"), nullptr) << "a window that says no stays";

    // Taken before the second close: after it the window may delete itself at any moment, so its
    // pointer must not be used again. That is also why no Lock() and Quit() follow here.
    thread_id thread = window->Thread();
    OnGui([&] { widget->close(); });
    // The window quits on its own thread and takes its real window with it.
    status_t result;
    wait_for_thread(thread, &result);
    // Stays true unless a visible top-level widget named "window" is found; hidden ones and those
    // with other names do not count.
    bool gone = true;
    OnGui([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            gone = gone && !(top->isVisible() && top->objectName() == "window");
    });
    EXPECT_TRUE(gone);
}

#else

// Keeps the suite's name in the results when Qt is not built in, so its absence shows as a skip
// with a reason. It is a plain TEST because the Qt support header is included only in the other
// branch.
TEST(QtDesktopTest, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module (Qt 6 Widgets not found, or KESTRUNE_QT=OFF)";
}

#endif

} // namespace
