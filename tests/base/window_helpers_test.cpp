#include <base/window_helpers.h>

#include <app/Application.h>
#include <app/Message.h>
#include <app/Messenger.h>
#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/CheckBox.h>
#include <interface/Deskbar.h>
#include <interface/DesktopBackendScope.h>
#include <interface/FilePanel.h>
#include <interface/Menu.h>
#include <interface/MenuField.h>
#include <interface/RadioButton.h>
#include <interface/ScriptedDesktopBackend.h>
#include <interface/StringView.h>
#include <interface/TextControl.h>
#include <interface/Window.h>
#include <kernel/OS.h>
#include <storage/Resources.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedTempFolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class DesktopTest : public testing::Test {
protected:
    // Declared before the scope that points to it, so the backend is still alive when the scope
    // ends.
    ScriptedDesktopBackend fDesktop;
    DesktopBackendScope fScope{&fDesktop};
};

// --- move_window_into_screen ---

struct MoveCase {
    const char* what;
    BRect screen;
    BRect frame;
    // Only the corner is listed, since the size has to stay as it was.
    BPoint leftTop;
};

using MoveWindow = DesktopTest;

TEST_F(MoveWindow, PullsTheWindowInsideTheMargins) {
    // On the 800 by 600 screen the window may reach from 5 to 794 across and from 24 to 594 down.
    // The first row is 200 wide, so its left side moves to 794 - 200 = 594, and its top is lowered
    // from 10 to 24. When a window does not fit, the left and top limits win: one 1050 wide would
    // start at 794 - 1050 = -256, and ends up at 5.
    const MoveCase cases[] = {
        {"past the right edge, above the top limit", BRect(0, 0, 799, 599), BRect(700, 10, 900, 200),
         BPoint(594, 24)},
        {"inside stays", BRect(0, 0, 799, 599), BRect(100, 100, 300, 300), BPoint(100, 100)},
        {"right edge exactly at the margin stays", BRect(0, 0, 799, 599), BRect(594, 24, 794, 594),
         BPoint(594, 24)},
        {"one pixel past the margins", BRect(0, 0, 799, 599), BRect(595, 25, 795, 595), BPoint(594, 24)},
        {"past the bottom edge", BRect(0, 0, 799, 599), BRect(50, 500, 250, 690), BPoint(50, 404)},
        {"wider than the screen", BRect(0, 0, 799, 599), BRect(-50, 30, 1000, 200), BPoint(5, 30)},
        {"taller than the screen", BRect(0, 0, 799, 599), BRect(40, -10, 140, 900), BPoint(40, 24)},
        {"left of the left limit", BRect(0, 0, 799, 599), BRect(-300, 100, -100, 200), BPoint(5, 100)},
        // The screen's own left and top edges take no part.
        {"screen not at the origin", BRect(100, 100, 899, 699), BRect(0, 0, 50, 50), BPoint(5, 24)},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        fDesktop.SetScreenFrame(c.screen);
        BWindow* window = new BWindow(c.frame, "w", B_TITLED_WINDOW, 0);
        BRect result = vornak::move_window_into_screen(window);
        BRect moved = window->Frame();
        EXPECT_EQ(moved.LeftTop(), c.leftTop);
        EXPECT_FLOAT_EQ(moved.Width(), c.frame.Width());
        EXPECT_FLOAT_EQ(moved.Height(), c.frame.Height());
        // The result joins the new corner to the right and bottom sides from before the move. The
        // first row returns (594, 24, 900, 200), while the window itself now covers (594, 24, 794,
        // 214).
        EXPECT_EQ(result, BRect(c.leftTop.x, c.leftTop.y, c.frame.right, c.frame.bottom));
        // Quit() deletes the window, so its frame is read before this.
        window->Quit();
    }
}

// --- set_deskbar_title ---

// Stands in for the Deskbar: an application with its signature that answers scripting.
class FakeDeskbar : public BApplication {
public:
    FakeDeskbar() : BApplication(kDeskbarSignature) {}

    void MessageReceived(BMessage* message) override {
        {
            // Stored before the reply goes out, so once the caller has its answer the message is
            // already in the list. The lock is released first and is not held while replying.
            std::lock_guard<std::mutex> guard(fLock);
            received.push_back(*message);
        }
        const char* title = nullptr;
        // "refuse" is the title the tests use to provoke an error reply; anything other than
        // setting a property with a "data" string gets one as well.
        bool known = message->what == B_SET_PROPERTY && message->FindString("data", &title) == B_OK;
        message->SendReply(known && std::string(title) != "refuse" ? B_REPLY : B_MESSAGE_NOT_UNDERSTOOD);
    }

    std::vector<BMessage> Received() {
        std::lock_guard<std::mutex> guard(fLock);
        return received;
    }

private:
    std::mutex fLock;
    std::vector<BMessage> received;
};

// An empty name or an index of -1 means that the specifier does not carry that part.
struct Specifier {
    int32 what;
    std::string property;
    std::string name;
    int32 index;
};

// The specifiers from the last added (resolved first) to the first.
std::vector<Specifier> specifiers_of(BMessage message) {
    std::vector<Specifier> result;
    int32 index;
    BMessage specifier;
    int32 what;
    const char* property;
    // Each turn reads the current specifier and pops it, which brings up the one added before it.
    // The message is passed by value, so the caller's copy keeps its specifiers.
    while (message.GetCurrentSpecifier(&index, &specifier, &what, &property) == B_OK) {
        Specifier s{what, property, "", -1};
        const char* name = nullptr;
        if (specifier.FindString("name", &name) == B_OK)
            s.name = name;
        specifier.FindInt32("index", &s.index);
        result.push_back(s);
        if (message.PopSpecifier() != B_OK)
            break;
    }
    return result;
}

using DeskbarTitle = DesktopTest;

TEST_F(DeskbarTitle, WithoutDeskbarIsFalse) {
    // First without any application object, then with one whose signature is not the Deskbar's;
    // both must fail without waiting for an answer.
    EXPECT_FALSE(vornak::set_deskbar_title("Kestrune", "Playing"));
    BApplication other("application/x-vnd.kestrune-test");
    EXPECT_FALSE(vornak::set_deskbar_title("Kestrune", "Playing"));
}

TEST_F(DeskbarTitle, ScriptsTheLabelForEveryLocation) {
    FakeDeskbar deskbar;
    // Needs a thread of its own, because the calls below wait for replies that only this loop can
    // send.
    std::thread loop([&] { deskbar.Run(); });
    // Top and bottom address the view with index 1, the four corners the one with index 2. Values
    // outside the six known locations leave the index out, and the call still succeeds.
    const struct {
        int32 location;
        int32 viewIndex; // -1: no index specifier
    } cases[] = {{B_DESKBAR_TOP, 1},
                 {B_DESKBAR_BOTTOM, 1},
                 {B_DESKBAR_LEFT_TOP, 2},
                 {B_DESKBAR_RIGHT_TOP, 2},
                 {B_DESKBAR_LEFT_BOTTOM, 2},
                 {B_DESKBAR_RIGHT_BOTTOM, 2},
                 {6, -1},
                 {99, -1},
                 {-1, -1}};
    for (const auto& c : cases) {
        fDesktop.SetDeskbarLocation(deskbar_location(c.location));
        EXPECT_TRUE(vornak::set_deskbar_title("Kestrune", "Playing")) << c.location;
    }
    // An error reply is a failure.
    EXPECT_FALSE(vornak::set_deskbar_title("Kestrune", "refuse"));
    std::vector<BMessage> got = deskbar.Received();
    // Ends the loop in the other thread; the join then makes sure that the thread is done before
    // the deskbar object goes out of scope.
    deskbar.Quit();
    loop.join();

    // The extra message is the refused one, which arrived like the others.
    ASSERT_EQ(got.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].location);
        EXPECT_EQ(got[i].what, uint32(B_SET_PROPERTY));
        const char* data = nullptr;
        ASSERT_EQ(got[i].FindString("data", &data), B_OK);
        EXPECT_STREQ(data, "Playing");
        // Listed from the outermost object inwards, the order in which specifiers are resolved.
        // The sender therefore adds them the other way round, with the label first.
        std::vector<Specifier> expect = {{B_NAME_SPECIFIER, "Window", "Deskbar", -1},
                                         {B_NAME_SPECIFIER, "View", "BarView", -1}};
        if (cases[i].viewIndex >= 0)
            expect.push_back({B_INDEX_SPECIFIER, "View", "", cases[i].viewIndex});
        expect.push_back({B_NAME_SPECIFIER, "Menu", "Kestrune", -1});
        expect.push_back({B_DIRECT_SPECIFIER, "Label", "", -1});
        std::vector<Specifier> found = specifiers_of(got[i]);
        ASSERT_EQ(found.size(), expect.size());
        for (size_t k = 0; k < expect.size(); k++) {
            EXPECT_EQ(found[k].what, expect[k].what) << k;
            EXPECT_EQ(found[k].property, expect[k].property) << k;
            EXPECT_EQ(found[k].name, expect[k].name) << k;
            EXPECT_EQ(found[k].index, expect[k].index) << k;
        }
    }
}

// --- set_file_panel_priority ---

TEST(FilePanelPriority, NullIsFalseAPanelGetsThePriority) {
    // Null is a valid argument and simply gives false.
    EXPECT_FALSE(vornak::set_file_panel_priority(nullptr, B_LOW_PRIORITY));
    BFilePanel panel;
    // Two different values, so a window that merely started with one of them cannot pass.
    for (int32 priority : {B_LOW_PRIORITY, B_URGENT_DISPLAY_PRIORITY}) {
        EXPECT_TRUE(vornak::set_file_panel_priority(&panel, priority));
        thread_info info;
        // Asks the system for the priority of the window's thread instead of relying on the
        // returned value.
        ASSERT_EQ(get_thread_info(panel.Window()->Thread(), &info), B_OK);
        EXPECT_EQ(info.priority, priority);
    }
}

// --- click_button ---

// Notes the order of what a click does to the button.
class TracedButton : public BButton {
public:
    TracedButton() : BButton(BRect(0, 0, 79, 23), "ok", "OK", new BMessage('okay')) {}
    void SetValue(int32 value) override {
        trace.push_back("value " + std::to_string(value));
        // Taken before the button handles the value, so the gap between two entries covers the
        // whole time it stayed pressed.
        times.push_back(system_time());
        BButton::SetValue(value);
    }
    status_t Invoke(BMessage* message) override {
        // A null message tells the button to send the one it was built with, which is what a click
        // is expected to do.
        trace.push_back(message == nullptr ? "invoke" : "invoke other");
        return BButton::Invoke(message);
    }
    std::vector<std::string> trace;
    // Filled by SetValue() alone, so entry 0 is the press and entry 1 the release.
    std::vector<bigtime_t> times;
};

// Counts button messages and hands everything else to BLooper, whose default answer to an unknown
// message is what releases the sender of 'sync'.
class Counter : public BLooper {
public:
    Counter() : BLooper("counter") {}
    void MessageReceived(BMessage* message) override {
        if (message->what == 'okay')
            count++;
        else
            BLooper::MessageReceived(message);
    }
    int count = 0; // read only after a synchronous round trip
};

TEST(ClickButton, PressesReleasesAndInvokesOnce) {
    // Nothing to compare here: getting past the call is the check that null is accepted.
    vornak::click_button(nullptr);

    Counter* counter = new Counter();
    counter->Run();
    TracedButton button;
    button.SetTarget(counter);
    vornak::click_button(&button);
    BMessage reply;
    // Waits for the reply. 'okay' was queued ahead of 'sync', so it has been counted by the time
    // this returns.
    BMessenger(counter).SendMessage('sync', &reply);
    EXPECT_EQ(counter->count, 1);
    counter->Quit();

    EXPECT_EQ(button.trace, (std::vector<std::string>{"value 1", "value 0", "invoke"}));
    // system_time() counts microseconds, so the button has to stay down for at least 50
    // milliseconds.
    EXPECT_GE(button.times[1] - button.times[0], 50000);
    EXPECT_EQ(button.Value(), B_CONTROL_OFF);
}

// --- the width adjusters ---

using AdjustWidth = DesktopTest;

TEST_F(AdjustWidth, FitsEachControlToItsText) {
    // For 40.3 the text width rounds up to 41, which gives 43 and, with room for the mark, 63; the
    // button rounds 60.3 up to 61. The 0.01 row shows that any fraction costs a whole pixel, while
    // 0.0 leaves just the fixed extra.
    const struct {
        float measured;
        float fitted;   // ceil + 2
        float withMark; // ceil + 22
        float button;   // ceil(measured + 20)
    } cases[] = {
        {40.3f, 43, 63, 61},
        {40.0f, 42, 62, 60},
        {0.0f, 2, 22, 20},
        {0.01f, 3, 23, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        fDesktop.SetStringWidth("Label", c.measured);
        // At a width of 199 the frame is wider than every fitted result, so a control that was not
        // resized is noticed. Left, top and bottom must stay.
        const BRect frame(10, 20, 209, 39);

        BCheckBox box(frame, "c", "Label", nullptr);
        vornak::adjust_cbox_width(&box);
        EXPECT_EQ(box.Frame(), BRect(10, 20, 10 + c.withMark, 39));

        BRadioButton radio(frame, "r", "Label", nullptr);
        vornak::adjust_rbutton_width(&radio);
        EXPECT_EQ(radio.Frame(), BRect(10, 20, 10 + c.withMark, 39));

        BStringView text(frame, "s", "Label");
        vornak::adjust_strview_width(&text);
        EXPECT_EQ(text.Frame(), BRect(10, 20, 10 + c.fitted, 39));

        BButton button(frame, "b", "Label", nullptr);
        vornak::adjust_button_width(&button);
        EXPECT_EQ(button.Frame(), BRect(10, 20, 10 + c.button, 39));

        // The two divider forms fit the label column and leave the control's size alone.
        BTextControl field(frame, "t", "Label", "text", nullptr);
        vornak::adjust_txtctrl_width(&field);
        EXPECT_FLOAT_EQ(field.Divider(), c.fitted);
        EXPECT_EQ(field.Frame(), frame);

        BMenuField menu(frame, "m", "Label", new BMenu("menu"));
        vornak::adjust_mfield_width(&menu);
        EXPECT_FLOAT_EQ(menu.Divider(), c.fitted);
        EXPECT_EQ(menu.Frame(), frame);
    }
}

TEST_F(AdjustWidth, MeasuresWithTheControlsOwnFont) {
    // No scripted width: the fixed metric, half the font size per character.
    BCheckBox box(BRect(0, 0, 99, 19), "c", "abc", nullptr);
    BFont big;
    big.SetSize(20);
    box.SetFont(&big);
    vornak::adjust_cbox_width(&box);
    // Three characters at half of size 20 make 30; the 22 is the extra for the mark.
    EXPECT_FLOAT_EQ(box.Frame().Width(), 30 + 22);
    // A control without a label measures nothing.
    BCheckBox bare(BRect(0, 0, 99, 19), "c", nullptr, nullptr);
    vornak::adjust_cbox_width(&bare);
    EXPECT_FLOAT_EQ(bare.Frame().Width(), 22);
}

// --- get_icons ---

TEST(GetIcons, NeedsAnApplication) {
    BBitmap* large = nullptr;
    // No BApplication exists in this test, and the bitmap pointer must stay as it was.
    EXPECT_EQ(vornak::get_icons(&large, nullptr), -1);
    EXPECT_EQ(large, nullptr);
}

TEST(GetIcons, MakesBlankBitmapsWhereAskedWhenTheAppHasNoIcons) {
    BApplication app("application/x-vnd.kestrune-icons");
    ASSERT_EQ(app.InitCheck(), B_OK);
    // Asking for neither size is still a success.
    EXPECT_EQ(vornak::get_icons(nullptr, nullptr), 0);

    BBitmap* large = nullptr;
    BBitmap* small = nullptr;
    ASSERT_EQ(vornak::get_icons(&large, &small), 0);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // Bounds include both ends, so 0 to 31 means 32 pixels.
    EXPECT_EQ(large->Bounds(), BRect(0, 0, 31, 31));
    EXPECT_EQ(small->Bounds(), BRect(0, 0, 15, 15));
    EXPECT_EQ(large->ColorSpace(), B_CMAP8);
    EXPECT_EQ(small->ColorSpace(), B_CMAP8);
    // One byte per pixel in this color space: 32 * 32 = 1024, with no padding at the row ends.
    EXPECT_EQ(large->BitsLength(), 1024);
    // The bitmaps belong to the caller, who has to delete them.
    delete large;
    delete small;

    BBitmap* onlySmall = nullptr;
    ASSERT_EQ(vornak::get_icons(nullptr, &onlySmall), 0);
    ASSERT_NE(onlySmall, nullptr);
    EXPECT_EQ(onlySmall->Bounds(), BRect(0, 0, 15, 15));
    delete onlySmall;
}

// The application's own icons, read from resources appended to a copy of a probe program.
class AppIcons : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(fDir.path().empty()); }

    std::string Probe() const { return fDir / "probe"; }

    // Copies the probe and appends the given resources to the copy.
    void MakeProbe(const std::vector<std::pair<type_code, std::vector<char>>>& icons) {
        int in = open(ICON_PROBE, O_RDONLY);
        // Truncating matters because the cases share one path: each starts from a bare copy,
        // without resources left by the case before. Mode 0700 makes the copy executable.
        int out = open(Probe().c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0700);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        char buffer[65536];
        ssize_t n;
        while ((n = read(in, buffer, sizeof(buffer))) > 0)
            ASSERT_EQ(write(out, buffer, size_t(n)), n);
        close(in);
        // Has to be closed before the probe is started, since a program file that is open for
        // writing may refuse to run.
        close(out);
        BResources resources(Probe().c_str());
        ASSERT_EQ(resources.InitCheck(), B_OK);
        for (const auto& [type, data] : icons) {
            const char* name = type == 'ICON' ? "BEOS:L:STD_ICON" : "BEOS:M:STD_ICON";
            ASSERT_EQ(resources.AddResource(type, 101, data.data(), data.size(), name), B_OK);
        }
        // Writes the added resources to the file, which must happen before Run() starts it.
        ASSERT_EQ(resources.Sync(), B_OK);
    }

    // What the probe prints.
    std::string Run() {
        int pipes[2];
        // ASSERT macros need a function that returns void, so this one has to make do with EXPECT
        // and carry on.
        EXPECT_EQ(pipe(pipes), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe; the read end is of no use
        // to it and is closed there.
        posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        std::string probe = Probe();
        char signature[] = "application/x-vnd.kestrune-probe";
        char* argv[] = {probe.data(), signature, nullptr};
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // As long as the parent held a write end too, the loop below would never see the end of
        // the output.
        close(pipes[1]);
        std::string output;
        char buffer[256];
        ssize_t n;
        // Reads everything before waiting for the child, which could otherwise block on a full
        // pipe and never exit.
        while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0)
            output.append(buffer, size_t(n));
        close(pipes[0]);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        // Without a child the pid is still -1, which would make waitpid() wait for any child at
        // all. The status then stays 0 and looks like success, so the check on "spawned" is the
        // one that reports it.
        if (spawned == 0)
            waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        return output;
    }

    ScopedTempFolder fDir;
};

std::vector<char> pattern(size_t size, int step) {
    std::vector<char> data(size);
    // Step 3 gives 1, 4, 7 and so on, wrapping at 256. Both steps used for full icons are odd, so
    // each run of 256 bytes holds every value once.
    for (size_t i = 0; i < size; i++)
        data[i] = char((i * size_t(step) + 1) % 256);
    return data;
}

// Sums bytes as unsigned, so values above 127 add up instead of counting as negative. The bytes 1,
// 4, 7, 10 give "22 1". The data must not be empty, because its first byte is read.
std::string sum_and_first(const std::vector<char>& data) {
    unsigned long sum = 0;
    for (char c : data)
        sum += static_cast<unsigned char>(c);
    return std::to_string(sum) + " " + std::to_string(unsigned(static_cast<unsigned char>(data[0])));
}

TEST_F(AppIcons, FillsTheBitmapsFromTheApplicationsIconResources) {
    std::vector<char> large = pattern(1024, 3);
    std::vector<char> small = pattern(256, 7);
    // The expected line holds the result of the call, then sum and first byte of the large icon,
    // then the same for the small one. With both icons that is "0 130560 1 32640 1"; a blank
    // bitmap shows as "0 0".
    const struct {
        const char* what;
        std::vector<std::pair<type_code, std::vector<char>>> resources;
        std::string expect;
    } cases[] = {
        {"both icons",
         {{'ICON', large}, {'MICN', small}},
         "0 " + sum_and_first(large) + " " + sum_and_first(small) + "\n"},
        // An icon of the wrong size is no icon: that bitmap stays blank, the call still succeeds.
        {"small icon of the wrong size",
         {{'ICON', large}, {'MICN', pattern(100, 1)}},
         "0 " + sum_and_first(large) + " 0 0\n"},
        {"no icons", {}, "0 0 0 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeProbe(c.resources);
        EXPECT_EQ(Run(), c.expect);
    }
}

} // namespace
