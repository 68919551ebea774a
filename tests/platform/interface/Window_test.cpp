/*
 * Exercises windows, views and controls through their public calls: geometry, attachment, message
 * delivery, resizing, targets and icons. ProbeView and SizedView record what the kit calls on
 * them, and the tests read those records back. A window has no thread until its first Show, so
 * tests that need a message handled show the window first. Views added to a window belong to it
 * and go when it quits, unless they are removed before.
 */
#include <tests/platform/interface/interface_test_support.h>

#include <app/Message.h>
#include <app/Messenger.h>
#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/RadioButton.h>
#include <interface/StandardIcon.h>
#include <interface/TextControl.h>
#include <interface/View.h>
#include <interface/Window.h>
#include <interface/WindowPeer.h>
#include <kernel/OS.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

// A view that notes where its messages were handled and when it goes away.
class ProbeView : public BView {
public:
    // The counter belongs to the test and must outlive the view; with a null pointer the deletion
    // goes uncounted.
    ProbeView(const char* name, std::atomic<int>* deleted = nullptr)
        : BView(BRect(0, 0, 9, 9), name, B_FOLLOW_LEFT_TOP, B_WILL_DRAW), fDeleted(deleted) {}
    ~ProbeView() override {
        if (fDeleted)
            (*fDeleted)++;
    }
    void AttachedToWindow() override { attached++; }
    void MessageReceived(BMessage* message) override {
        if (message->what == 'prob') {
            // Stored before the reply is sent, so a sender that waited for the reply reads the
            // final value.
            handledOn = find_thread(nullptr);
            message->SendReply('done');
            return;
        }
        // Everything but the probe message takes the usual path, or the view would swallow
        // messages meant for BView.
        BView::MessageReceived(message);
    }
    int attached = 0;
    std::atomic<thread_id> handledOn{-1};

private:
    std::atomic<int>* fDeleted;
};

TEST(Window, GeometryAndShowNesting) {
    BWindow* window = new BWindow(BRect(10, 20, 209, 119), "Main", B_TITLED_WINDOW, 0);
    // Bounds start at zero and keep the differences: 209 - 10 = 199 and 119 - 20 = 99.
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 199, 99));
    window->MoveTo(50, 60);
    EXPECT_EQ(window->Frame(), BRect(50, 60, 249, 159));
    window->MoveBy(-10, 5);
    window->ResizeTo(99, 49);
    // MoveBy took (50, 60) to (40, 65). ResizeTo sets differences, not pixel counts, so the right
    // edge is 40 + 99 = 139 and the bottom 65 + 49 = 114.
    EXPECT_EQ(window->Frame(), BRect(40, 65, 139, 114));
    window->ResizeBy(1, 1);
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 100, 50));

    // A window starts hidden and without a thread; the first Show runs it.
    EXPECT_TRUE(window->IsHidden());
    EXPECT_LT(window->Thread(), 0);
    window->Show();
    EXPECT_FALSE(window->IsHidden());
    EXPECT_GE(window->Thread(), 0);
    // Hides are counted: after two of them the first Show leaves the window hidden and only the
    // second brings it back.
    window->Hide();
    window->Hide();
    window->Show();
    EXPECT_TRUE(window->IsHidden());
    window->Show();
    EXPECT_FALSE(window->IsHidden());
    window->SetTitle("Renamed");
    EXPECT_STREQ(window->Title(), "Renamed");
    window->Quit();
}

TEST(Window, ViewsAreHandlersOfTheWindowThread) {
    std::atomic<int> deleted{0};
    BWindow* window = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* parent = new ProbeView("parent", &deleted);
    auto* child = new ProbeView("child", &deleted);
    parent->AddChild(child);
    // Having a parent is not enough; the window is unset until the top of the subtree is added to
    // one.
    EXPECT_EQ(child->Window(), nullptr);
    window->AddChild(parent);
    // Adding the parent brings the subtree in.
    EXPECT_EQ(child->Window(), window);
    EXPECT_EQ(child->Looper(), window);
    EXPECT_EQ(child->Parent(), parent);
    // A message a handler does not take climbs this chain, from child to parent to window.
    EXPECT_EQ(child->NextHandler(), parent);
    EXPECT_EQ(parent->NextHandler(), window);
    EXPECT_EQ(child->attached, 1);
    EXPECT_EQ(window->FindView("child"), child);
    // A view with a parent is not taken a second time.
    window->AddChild(child);
    // Only the parent counts here; the child stays one level down.
    EXPECT_EQ(window->CountChildren(), 1);

    window->Show();
    BMessage reply;
    // Blocks until the view replies, so the window's loop must be running by now, and handledOn is
    // set when the call returns.
    ASSERT_EQ(BMessenger(child).SendMessage('prob', &reply), B_OK);
    EXPECT_EQ(reply.what, uint32('done'));
    EXPECT_EQ(child->handledOn.load(), window->Thread());

    // A removed view leaves the looper, then the window deletes what it still has.
    ASSERT_TRUE(parent->RemoveChild(child));
    EXPECT_EQ(child->Looper(), nullptr);
    EXPECT_EQ(child->Window(), nullptr);
    EXPECT_FALSE(BMessenger(child).IsValid());
    // Removal hands the view back to the caller, so the window will no longer delete it.
    delete child;
    window->Quit();
    // One count comes from the delete above and one from the parent, which the window still owned.
    // The count is read straight after Quit, so the views must be gone when Quit returns.
    EXPECT_EQ(deleted.load(), 2);
}

// Counts its FrameResized calls.
class SizedView : public BView {
public:
    SizedView(BRect frame, uint32 mode, uint32 flags) : BView(frame, "sized", mode, flags) {}
    void FrameResized(float width, float height) override {
        resized++;
        lastSize = BPoint(width, height);
    }
    // Plain fields without a lock of their own: the test reads them before the window has a
    // thread, or while it holds the window's lock.
    int resized = 0;
    BPoint lastSize;
};

TEST(Window, ViewsFollowTheResizeAsTheirModesSay) {
    BWindow* window = new BWindow(BRect(0, 0, 399, 299), "w", B_TITLED_WINDOW, 0);
    // An edge that follows a window side keeps its distance from it. With right and bottom
    // followed, both edges shift: 10 + 100 = 110 and 10 + 50 = 60. With left and right followed,
    // only the right edge moves, 109 + 100 = 209. Centring shifts by half the growth: 10 + 50 = 60
    // and 10 + 25 = 35.
    struct Case {
        const char* name;
        uint32 mode;
        BRect after; // the frame (10, 10, 109, 59) after the window grew by (100, 50)
    } cases[] = {
        {"left top", B_FOLLOW_LEFT_TOP, BRect(10, 10, 109, 59)},
        {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 209, 109)},
        {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(110, 60, 209, 109)},
        {"left right, bottom", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(10, 60, 209, 109)},
        {"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(60, 35, 159, 84)},
        {"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 109, 109)},
    };
    // Filled in the order of the cases, so one index serves both and views[1] is the "all sides"
    // view.
    std::vector<BView*> views;
    for (const Case& c : cases) {
        views.push_back(new BView(BRect(10, 10, 109, 59), c.name, c.mode, 0));
        window->AddChild(views.back());
    }
    // A child follows its parent's new size, and is told only when it asked for frame events.
    auto* inner = new SizedView(BRect(0, 0, 99, 49), B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS);
    views[1]->AddChild(inner);
    window->ResizeBy(100, 50);
    for (size_t i = 0; i < views.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(views[i]->Frame(), cases[i].after);
    }
    // The parent grew by (100, 50), and the child follows all its sides: 99 + 100 = 199 and 49 +
    // 50 = 99.
    EXPECT_EQ(inner->Frame(), BRect(0, 0, 199, 99));
    EXPECT_EQ(inner->resized, 1);
    EXPECT_EQ(inner->lastSize, BPoint(199, 99));

    // The user's resize of the real window arrives as a message; the views follow it too.
    window->Show();
    // Sent with a reply so that the call waits for the window's thread to deal with it. The
    // rectangle is the window's first size, which should bring the views back to their first
    // frames.
    BMessage frame(kMsgWindowPeerFrame);
    frame.AddRect("frame", BRect(0, 0, 399, 299));
    BMessage reply;
    BMessenger(window).SendMessage(&frame, &reply);
    // The window's thread runs now, so the views are read and resized under its lock.
    window->Lock();
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 399, 299));
    EXPECT_EQ(views[1]->Frame(), BRect(10, 10, 109, 59));
    // One call for the growth and one for the shrinking back.
    EXPECT_EQ(inner->resized, 2);
    // A view resized by the program carries its children along as well.
    views[1]->ResizeTo(49, 19);
    // The parent went from (99, 49) to (49, 19), a change of (-50, -30), and the child took the
    // same change.
    EXPECT_EQ(inner->Frame(), BRect(0, 0, 49, 19));
    window->Quit();
}

TEST(Control, InvokeSendsItsMessageToTheTarget) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BButton button(BRect(0, 0, 79, 23), "ok", "OK", new BMessage('okay'));
    // No target, no window: nowhere to go.
    EXPECT_EQ(button.Invoke(), B_BAD_PORT_ID);
    button.SetTarget(target);
    EXPECT_EQ(button.Invoke(), B_OK);
    // A message passed to Invoke goes out in place of the button's own for that call.
    BMessage other('othr');
    EXPECT_EQ(button.Invoke(&other), B_OK);
    // Settle sends a message of its own and waits for the answer, so both invocations, queued
    // earlier, have been recorded by then.
    std::vector<BMessage> got = target->Settle();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].what, uint32('okay'));
    EXPECT_EQ(got[1].what, uint32('othr'));
    void* source = nullptr;
    EXPECT_EQ(got[0].FindPointer("source", &source), B_OK);
    // The pointer travels as void*, so the comparison must use the BControl address, not that of
    // some other base.
    EXPECT_EQ(source, static_cast<BControl*>(&button));
    int64 when = 0;
    EXPECT_EQ(got[0].FindInt64("when", &when), B_OK);
    EXPECT_GT(when, 0);

    BButton silent(BRect(0, 0, 79, 23), "none", "None", nullptr);
    silent.SetTarget(target);
    // It has a target but no message, neither its own nor a passed one, which is a different error
    // from having nowhere to send.
    EXPECT_EQ(silent.Invoke(), B_BAD_VALUE);
    target->Quit();
}

TEST(Control, UntargetedControlTalksToItsWindow) {
    RecordingLooper* spare = new RecordingLooper();
    BWindow* window = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* free = new BButton(BRect(0, 0, 9, 9), "a", "A", new BMessage('aaaa'));
    auto* aimed = new BButton(BRect(0, 0, 9, 9), "b", "B", new BMessage('bbbb'));
    // Set before the button joins the window, to show that attaching does not replace a target
    // already chosen.
    aimed->SetTarget(spare);
    window->AddChild(free);
    window->AddChild(aimed);
    BLooper* looper = nullptr;
    free->Target(&looper);
    EXPECT_EQ(looper, window);
    aimed->Target(&looper);
    EXPECT_EQ(looper, spare);
    window->Quit();
    spare->Quit();
}

TEST(Control, LabelsValuesAndRadioGroups) {
    // The group is in no window; the radio buttons find each other through their shared parent.
    BView group(BRect(0, 0, 99, 99), "group", B_FOLLOW_LEFT_TOP, 0);
    auto* one = new BRadioButton(BRect(0, 0, 9, 9), "1", "One", nullptr);
    auto* two = new BRadioButton(BRect(0, 10, 9, 19), "2", "Two", nullptr);
    auto* text = new BTextControl(BRect(0, 20, 199, 39), "t", "Name", "x", nullptr);
    group.AddChild(one);
    group.AddChild(two);
    group.AddChild(text);
    one->SetValue(B_CONTROL_ON);
    two->SetValue(B_CONTROL_ON);
    EXPECT_EQ(one->Value(), B_CONTROL_OFF);
    EXPECT_EQ(two->Value(), B_CONTROL_ON);
    // Switching one off does not switch its neighbour on, so a group can end with none chosen.
    two->SetValue(B_CONTROL_OFF);
    EXPECT_EQ(one->Value(), B_CONTROL_OFF);

    // With a label the divider starts at half the width: 199 / 2 = 99.5. Without one, as in the
    // last check, it is 0.
    EXPECT_FLOAT_EQ(text->Divider(), 99.5f);
    EXPECT_STREQ(text->Text(), "x");
    text->SetLabel(nullptr);
    EXPECT_EQ(text->Label(), nullptr);
    EXPECT_FLOAT_EQ(BTextControl(BRect(0, 0, 99, 9), "u", nullptr, nullptr, nullptr).Divider(), 0);
}

// The headless desktop has no pictures: asked for any, it answers none, and a button given none
// shows its label alone.
TEST(Button, TheHeadlessDesktopHasNoStandardIcons) {
    for (standard_icon which :
         {B_ICON_OPEN, B_ICON_PLAY, B_ICON_PAUSE, B_ICON_STOP, B_ICON_PREVIOUS, B_ICON_NEXT}) {
        SCOPED_TRACE(int(which));
        EXPECT_EQ(get_standard_icon(which, 16), nullptr);
        EXPECT_EQ(get_standard_icon(which, 0), nullptr);
    }
    BButton button(BRect(0, 0, 79, 27), "play", "Play", nullptr);
    // A null icon counts as "no icon" and succeeds, so the result can be passed on without a test.
    EXPECT_EQ(button.SetIcon(get_standard_icon(B_ICON_PLAY, 16).get()), B_OK);
    EXPECT_EQ(button.Icon(), nullptr);
}

// A button keeps a copy of its icon, makes room for it, and refuses a bitmap that is not one.
TEST(Button, KeepsACopyOfItsIconAndMakesRoomForIt) {
    BButton button(BRect(0, 0, 79, 27), "play", "Play", nullptr);
    // The size without an icon is the baseline for the sums below.
    float plainWidth = 0, plainHeight = 0;
    button.GetPreferredSize(&plainWidth, &plainHeight);

    // Edges are inclusive, so this bitmap is 24 pixels wide and 32 high.
    BBitmap icon(BRect(0, 0, 23, 31), B_RGBA32);
    ASSERT_EQ(icon.InitCheck(), B_OK);
    static_cast<uint32*>(icon.Bits())[0] = 0xff112233;
    ASSERT_EQ(button.SetIcon(&icon), B_OK);
    // Changes the source after the button took it; a button that only kept the pointer would now
    // show 0 in its first pixel.
    static_cast<uint32*>(icon.Bits())[0] = 0;
    ASSERT_NE(button.Icon(), nullptr);
    EXPECT_NE(button.Icon(), &icon);
    EXPECT_EQ(button.Icon()->Bounds(), icon.Bounds());
    EXPECT_EQ(static_cast<const uint32*>(button.Icon()->Bits())[0], 0xff112233u);
    float width = 0, height = 0;
    button.GetPreferredSize(&width, &height);
    EXPECT_FLOAT_EQ(width, plainWidth + 24 + 4);
    // Taller than the label: the icon sets the height.
    EXPECT_FLOAT_EQ(height, std::max(plainHeight, 32.0f + 12));

    // An empty rectangle makes no usable bitmap. The refusal must leave the earlier icon in place.
    BBitmap broken(BRect(), B_RGBA32);
    EXPECT_EQ(button.SetIcon(&broken), B_BAD_VALUE);
    EXPECT_EQ(button.Icon()->Bounds(), icon.Bounds());

    EXPECT_EQ(button.SetIcon(nullptr), B_OK);
    EXPECT_EQ(button.Icon(), nullptr);
    // Removing the icon must also give back the room it took.
    button.GetPreferredSize(&width, &height);
    EXPECT_FLOAT_EQ(width, plainWidth);
    EXPECT_FLOAT_EQ(height, plainHeight);
}

} // namespace
