/*
 * Checks the life of a BApplication: what its construction registers globally, which signatures it
 * refuses, and how its message loop starts and ends. The tests share the process-wide be_app, so
 * each application object has to be gone before the next test builds one. The loop test queues
 * messages before Run and then ends a second Run from another thread.
 */
#include <app/Application.h>
#include <app/Roster.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kSignature = "application/x-vnd.Kestrune-AppTest";

class CountingApp : public BApplication {
public:
    CountingApp() : BApplication(kSignature) {}
    void MessageReceived(BMessage* message) override {
        // Unknown messages have to reach the base class, because its handling produces the
        // B_MESSAGE_NOT_UNDERSTOOD reply that the 'ping' round trip waits for.
        if (message->what == 'work')
            handled++;
        else if (message->what == 'stop')
            Quit();
        else
            BApplication::MessageReceived(message);
    }
    // Counts across runs and is never reset. The tests read it only after Run has returned.
    int handled = 0;
};

} // namespace

TEST(Application, SetsBeAppAndReportsTheRunningProgram) {
    ASSERT_EQ(be_app, nullptr);
    {
        CountingApp app;
        ASSERT_EQ(app.InitCheck(), B_OK);
        EXPECT_EQ(be_app, &app);
        EXPECT_TRUE(be_app_messenger.IsValid());

        app_info info;
        ASSERT_EQ(app.GetAppInfo(&info), B_OK);
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        ASSERT_GT(n, 0);
        // readlink does not add a NUL, which is why one byte of the buffer was held back.
        exe[n] = '\0';
        EXPECT_EQ(info.ref.path(), exe);
        EXPECT_STREQ(info.signature, kSignature);
        EXPECT_EQ(info.team, team_id(getpid()));
        EXPECT_EQ(info.thread, find_thread(nullptr));

        app_info viaRoster;
        // The signature differs from the registered one only in case and still has to find it.
        ASSERT_EQ(be_roster->GetAppInfo("application/X-VND.Kestrune-AppTest", &viaRoster), B_OK);
        EXPECT_EQ(viaRoster.ref, info.ref);
        EXPECT_EQ(be_roster->GetAppInfo("application/x-other", &viaRoster), B_ERROR);
        EXPECT_TRUE(be_roster->IsRunning(kSignature));

        // A second application object is refused and leaves be_app alone.
        status_t error;
        BApplication second("application/x-vnd.Kestrune-Second", &error);
        EXPECT_EQ(error, B_ALREADY_RUNNING);
        EXPECT_EQ(be_app, &app);
    }
    EXPECT_EQ(be_app, nullptr);
    EXPECT_FALSE(be_app_messenger.IsValid());
    app_info info;
    EXPECT_EQ(be_roster->GetAppInfo(kSignature, &info), B_ERROR);
}

TEST(Application, RejectsBadSignatures) {
    for (const char* bad : {static_cast<const char*>(nullptr), "", "application/", "text/plain",
                            "application/with space", "application/a/b"}) {
        SCOPED_TRACE(bad ? bad : "NULL");
        status_t error;
        BApplication app(bad, &error);
        EXPECT_EQ(error, B_BAD_VALUE);
        // A refused object must not claim be_app, or the next turn would meet a running
        // application instead of a bad signature.
        EXPECT_EQ(be_app, nullptr);
    }
}

TEST(Application, RunsInTheCallingThreadUntilQuit) {
    CountingApp app;
    // Posted before Run: handled once the loop starts.
    app.PostMessage('work');
    app.PostMessage('work');
    app.PostMessage('stop');
    app.PostMessage('work');
    EXPECT_EQ(app.Run(), find_thread(nullptr));
    // The fourth message lies behind 'stop' and is not handled.
    EXPECT_EQ(app.handled, 2);

    // Quit from another thread waits for the loop to end; the object stays.
    std::thread quitter;
    BMessage reply;
    app.PostMessage('work');
    quitter = std::thread([&] {
        // A synchronous round trip proves the loop runs before it is told to quit.
        BMessenger messenger(kSignature);
        ASSERT_TRUE(messenger.IsValid());
        EXPECT_EQ(messenger.SendMessage('ping', &reply), B_OK);
        app.Quit();
    });
    app.Run();
    quitter.join();
    // Only the 'work' posted before the second run is added to the earlier 2. The message left
    // behind 'stop' was dropped, or this would be 4.
    EXPECT_EQ(app.handled, 3);
    EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
    EXPECT_FALSE(BMessenger("application/x-unknown").IsValid());
}
