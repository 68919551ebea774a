/*
 * Runs BFilePanel against a ScriptedDesktopBackend, which hands out queued answers and records
 * each request. Show leads to an answer, the panel turns that into a message, and a
 * RecordingLooper receives it as the target. Because this happens on other threads, the tests wait
 * for messages and poll for the panel to hide before they go on. Answers have to be queued before
 * the Show that is to use them; a Show without one counts as cancelled.
 */
#include <tests/platform/interface/interface_test_support.h>

#include <interface/DesktopBackendScope.h>
#include <interface/FilePanel.h>
#include <interface/ScriptedDesktopBackend.h>
#include <interface/Window.h>
#include <kernel/OS.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedTempFolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a folder holding two empty files and a sub-folder, a scripted desktop and a
// running looper. fScope follows fDesktop so that the backend is uninstalled before it is
// destroyed.
class FilePanelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fFolder.path().empty());
        fDir = fFolder.path();
        for (const char* name : {"a.wav", "b.txt"})
            close(open((fDir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));
        mkdir((fDir + "/sub").c_str(), 0700);
        // Made with new because, by the Be API's rule, a running looper deletes itself in Quit.
        fTarget = new RecordingLooper();
        fTarget->Run();
    }
    void TearDown() override { fTarget->Quit(); }

    ScopedTempFolder fFolder;
    std::string fDir;
    ScriptedDesktopBackend fDesktop;
    DesktopBackendScope fScope{&fDesktop};
    RecordingLooper* fTarget = nullptr;
};

// Returning false keeps an entry out; here that is any name with ".txt" anywhere in it.
class NoText : public BRefFilter {
public:
    bool Filter(const entry_ref* ref, BNode*, struct stat*, const char*) override {
        return std::string(ref->name).find(".txt") == std::string::npos;
    }
};

// A filter that asks its panel where it is, as a filter keeping to the shown folder would.
class SameFolderOnly : public BRefFilter {
public:
    // Has to be set before the panel is shown, as Filter uses it without a check.
    BFilePanel* panel = nullptr;
    // Calls back into the panel while the panel is handling an answer, so both getters must be
    // able to return at that point. An entry in "sub" has a different directory_path from the
    // shown folder and is refused.
    bool Filter(const entry_ref* ref, BNode*, struct stat*, const char*) override {
        entry_ref folder;
        panel->GetPanelDirectory(&folder);
        return panel->RefFilter() == this && ref->directory_path == folder.path();
    }
};

TEST_F(FilePanelTest, WindowThreadRunsBeforeTheFirstShow) {
    BFilePanel panel;
    ASSERT_NE(panel.Window(), nullptr);
    // A valid thread that the kernel can describe shows that the window's looper is running
    // although Show was never called.
    thread_id thread = panel.Window()->Thread();
    ASSERT_GE(thread, 0);
    thread_info info;
    EXPECT_EQ(get_thread_info(thread, &info), B_OK);
    EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, OpenAnswerBecomesRefsAndHonoursFlavoursAndFilter) {
    FilePanelAnswer answer;
    answer.cancelled = false;
    answer.paths = {fDir + "/a.wav", fDir + "/b.txt", fDir + "/sub", fDir + "/missing"};
    // Queued twice, once for each Show below, so that the same paths are judged without and then
    // with a filter.
    fDesktop.PushFilePanelAnswer(answer);
    fDesktop.PushFilePanelAnswer(answer);

    BMessenger target(fTarget);
    entry_ref start;
    ASSERT_EQ(start.set_path(fDir.c_str()), B_OK);
    BFilePanel panel(B_OPEN_PANEL, &target, &start);
    panel.Show();
    // The number is the total received so far, not the number of new messages; that is why the
    // second Show waits for 2.
    std::vector<BMessage> got = fTarget->WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].what, uint32(B_REFS_RECEIVED));
    entry_ref ref;
    ASSERT_EQ(got[0].FindRef("refs", 0, &ref), B_OK);
    EXPECT_EQ(ref.path(), fDir + "/a.wav");
    ASSERT_EQ(got[0].FindRef("refs", 1, &ref), B_OK);
    EXPECT_EQ(ref.path(), fDir + "/b.txt");
    // The folder is not a file, the missing entry is nothing.
    EXPECT_NE(got[0].FindRef("refs", 2, &ref), B_OK);

    // Done, the panel hid itself; a filter now keeps the text file out.
    for (int i = 0; i < 500 && panel.IsShowing(); i++)
        snooze(1000);
    // The message can arrive before the panel has hidden, so the loop above polls up to 500 times
    // at 1000 microseconds, about half a second.
    EXPECT_FALSE(panel.IsShowing());
    NoText filter;
    panel.SetRefFilter(&filter);
    panel.Show();
    got = fTarget->WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    // Of the four paths only a.wav is left: b.txt falls to the filter, and the folder and the
    // missing entry drop out as before.
    EXPECT_EQ(got[1].FindRef("refs", 0, &ref), B_OK);
    EXPECT_NE(got[1].FindRef("refs", 1, &ref), B_OK);

    std::vector<FilePanelRequest> requests = fDesktop.FilePanelRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].directory, fDir);
}

TEST_F(FilePanelTest, FilterMayAskItsPanel) {
    FilePanelAnswer answer;
    answer.cancelled = false;
    // A file in a sub-folder is outside the shown folder.
    close(open((fDir + "/sub/c.wav").c_str(), O_CREAT | O_WRONLY, 0600));
    answer.paths = {fDir + "/a.wav", fDir + "/sub/c.wav"};
    fDesktop.PushFilePanelAnswer(answer);

    BMessenger target(fTarget);
    entry_ref start;
    ASSERT_EQ(start.set_path(fDir.c_str()), B_OK);
    SameFolderOnly filter;
    // The filter is handed over before it knows its panel, which works because it is not needed
    // until an answer arrives after Show.
    BFilePanel panel(B_OPEN_PANEL, &target, &start, 0, true, nullptr, &filter);
    filter.panel = &panel;
    panel.Show();
    std::vector<BMessage> got = fTarget->WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    entry_ref ref;
    ASSERT_EQ(got[0].FindRef("refs", 0, &ref), B_OK);
    EXPECT_EQ(ref.path(), fDir + "/a.wav");
    EXPECT_NE(got[0].FindRef("refs", 1, &ref), B_OK);
}

TEST_F(FilePanelTest, QuitRequestOnlyHidesThePanel) {
    BMessenger target(fTarget);
    BFilePanel panel(B_OPEN_PANEL, &target);
    // Otherwise the panel would hide itself after the answer, and the test could not tell that
    // from the effect of the quit request.
    panel.SetHideWhenDone(false);
    panel.Show();
    ASSERT_EQ(fTarget->WaitFor(1).size(), 1u);
    ASSERT_TRUE(panel.IsShowing());
    BMessage reply;
    // Sending with a reply waits until the window has handled the request, so IsShowing can be
    // checked at once without polling.
    ASSERT_EQ(BMessenger(panel.Window()).SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
    // Starts as true so that false can only come from the reply.
    bool quit = true;
    EXPECT_EQ(reply.FindBool("result", &quit), B_OK);
    EXPECT_FALSE(quit);
    EXPECT_FALSE(panel.IsShowing());
    // The window is still the panel's: it shows and answers again.
    panel.Show();
    EXPECT_EQ(fTarget->WaitFor(2).size(), 2u);
}

TEST_F(FilePanelTest, SaveAndCancelMessages) {
    FilePanelAnswer save;
    save.cancelled = false;
    save.directory = fDir;
    save.name = "out.ini";
    fDesktop.PushFilePanelAnswer(save);
    // A save answer without a name cannot be turned into a file, so it is reported as a cancel
    // although cancelled is false.
    FilePanelAnswer nameless = save;
    nameless.name.clear();
    fDesktop.PushFilePanelAnswer(nameless);
    // The third panel finds no answer queued: cancelled, as the headless desktop always does.

    BMessenger target(fTarget);
    BMessage custom('mine');
    BFilePanel panel(B_SAVE_PANEL, &target, nullptr, 0, false, nullptr);
    panel.SetSaveText("proposal");
    // Round 0 saves, round 1 gets the nameless answer and round 2 finds the queue empty. Each
    // round waits for its message and for the panel to hide, so the next Show starts from a hidden
    // panel.
    for (int round = 0; round < 3; round++) {
        if (round == 2)
            panel.SetMessage(&custom);
        panel.Show();
        ASSERT_EQ(fTarget->WaitFor(size_t(round + 1)).size(), size_t(round + 1));
        for (int i = 0; i < 500 && panel.IsShowing(); i++)
            snooze(1000);
    }
    // Collects whatever has arrived, so a second message from any round would show up as a count
    // above 3.
    std::vector<BMessage> got = fTarget->Settle();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].what, uint32(B_SAVE_REQUESTED));
    entry_ref directory;
    ASSERT_EQ(got[0].FindRef("directory", &directory), B_OK);
    EXPECT_EQ(directory.path(), fDir);
    const char* name = nullptr;
    ASSERT_EQ(got[0].FindString("name", &name), B_OK);
    EXPECT_STREQ(name, "out.ini");
    // old_what carries the code of the message the panel would have sent: the default
    // B_SAVE_REQUESTED in round 1, and 'mine' once SetMessage has replaced it in round 2.
    const struct {
        size_t index;
        uint32 oldWhat;
    } cancels[] = {{1, B_SAVE_REQUESTED}, {2, 'mine'}};
    for (const auto& c : cancels) {
        EXPECT_EQ(got[c.index].what, uint32(B_CANCEL));
        int32 oldWhat = 0;
        EXPECT_EQ(got[c.index].FindInt32("old_what", &oldWhat), B_OK);
        EXPECT_EQ(oldWhat, int32(c.oldWhat));
        void* source = nullptr;
        EXPECT_EQ(got[c.index].FindPointer("source", &source), B_OK);
        // The source pointer lets a target that serves several panels tell which one was
        // cancelled.
        EXPECT_EQ(source, &panel);
    }
    EXPECT_EQ(fDesktop.FilePanelRequests().at(0).saveText, "proposal");
    EXPECT_TRUE(fDesktop.FilePanelRequests().at(0).save);
}

} // namespace
