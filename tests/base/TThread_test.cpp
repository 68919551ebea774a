#include <base/TThread.h>

#include <tests/support/eventually.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using vornak::TThread;

namespace {

// Runs until Terminate (or forever when told to ignore it); counts its rounds.
class Looper : public TThread {
public:
    explicit Looper(bool honourStop = true) : TThread("looper", B_NORMAL_PRIORITY), honourStop(honourStop) {}
    // Execute uses this class's members, so the thread must end before they go; the base
    // destructor runs too late for that.
    ~Looper() override { kill_thread(threadId); }
    thread_id Id() const { return threadId; }
    bool StopSeen() const { return stopRequested; }

    std::atomic<int> rounds{0};
    std::atomic<bool> ran{false};

protected:
    int32 Execute() override {
        ran = true;
        while (!honourStop || !stopRequested) {
            rounds++;
            snooze(200);
        }
        return 17;
    }

private:
    bool honourStop;
};

std::atomic<bool> gSleeperRunning{false};

// Sleeps until killed, touching nothing of its own, so the base destructor alone may end it.
class Sleeper : public TThread {
public:
    Sleeper() : TThread("sleeper", B_NORMAL_PRIORITY) {}
    thread_id Id() const { return threadId; }

protected:
    int32 Execute() override {
        gSleeperRunning = true;
        for (;;)
            snooze(1000);
    }
};

// Deletes itself; tells the test when its destructor ran.
class SelfDeleting : public TThread {
public:
    explicit SelfDeleting(std::atomic<bool>* destroyed)
        : TThread("self deleting", B_LOW_PRIORITY), destroyed(destroyed) {}
    ~SelfDeleting() override { *destroyed = true; }
    thread_id Id() const { return threadId; }

protected:
    int32 Execute() override { return 23; }

private:
    std::atomic<bool>* destroyed;
};

} // namespace

TEST(TThread, StartsSuspendedAndRunsOnResume) {
    Looper thread;
    EXPECT_FALSE(thread.IsTerminated());
    EXPECT_TRUE(thread.IsSuspended());
    snooze(10000);
    EXPECT_FALSE(thread.ran);

    EXPECT_TRUE(thread.Resume());
    ASSERT_TRUE(eventually([&] { return thread.rounds > 0; }));
    EXPECT_FALSE(thread.IsSuspended());
    EXPECT_FALSE(thread.Resume()) << "a running thread cannot be resumed";
}

TEST(TThread, TerminateOnlyAsksExecuteToStop) {
    Looper thread;
    thread.Resume();
    ASSERT_TRUE(eventually([&] { return thread.rounds > 0; }));
    EXPECT_TRUE(thread.Terminate());
    EXPECT_TRUE(thread.Wait());
    EXPECT_TRUE(thread.IsTerminated());
    EXPECT_TRUE(thread.StopSeen());

    // The thread is gone now; its id names nothing.
    EXPECT_TRUE(thread.Wait());
    EXPECT_FALSE(thread.Resume());
    EXPECT_FALSE(thread.Suspend());
    EXPECT_FALSE(thread.SetName("gone"));
    EXPECT_FALSE(thread.IsSuspended());
}

TEST(TThread, TerminateDoesNotStopAThreadThatIgnoresIt) {
    Looper thread(false);
    thread.Resume();
    ASSERT_TRUE(eventually([&] { return thread.rounds > 0; }));
    EXPECT_TRUE(thread.Terminate());
    int before = thread.rounds;
    EXPECT_TRUE(eventually([&] { return thread.rounds > before + 3; }));
    EXPECT_FALSE(thread.IsTerminated());
    // The destructor ends it from outside.
}

TEST(TThread, SuspendAndRename) {
    Looper thread;
    thread.Resume();
    ASSERT_TRUE(eventually([&] { return thread.rounds > 0; }));
    EXPECT_TRUE(thread.Suspend());
    EXPECT_TRUE(thread.IsSuspended());
    int before = thread.rounds;
    snooze(20000);
    EXPECT_EQ(thread.rounds, before);
    EXPECT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.IsSuspended());

    EXPECT_TRUE(thread.SetName("renamed"));
    thread_info info;
    ASSERT_EQ(get_thread_info(thread.Id(), &info), B_OK);
    EXPECT_STREQ(info.name, "renamed");
    thread.Terminate();
}

TEST(TThread, AutoDeleteFreesTheObjectAndKeepsTheResult) {
    std::atomic<bool> destroyed{false};
    auto* thread = new SelfDeleting(&destroyed);
    thread_id id = thread->Id();
    EXPECT_TRUE(thread->SetAutoDelete(true));
    EXPECT_TRUE(thread->Resume());
    // The object must not be touched from here on.
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 23);
    EXPECT_TRUE(destroyed);
}

TEST(TThread, DestructionEndsTheThread) {
    thread_id running;
    {
        Sleeper thread;
        running = thread.Id();
        thread.Resume();
        // Destroying the object before Execute was even called would race with that call.
        ASSERT_TRUE(eventually([&] { return gSleeperRunning.load(); }));
    }
    thread_info info;
    EXPECT_EQ(get_thread_info(running, &info), B_BAD_THREAD_ID);

    // Destroyed before it was ever resumed: Execute never runs.
    thread_id idle;
    {
        Sleeper thread;
        idle = thread.Id();
    }
    EXPECT_EQ(get_thread_info(idle, &info), B_BAD_THREAD_ID);
}
