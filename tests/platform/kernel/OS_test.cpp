/*
 * Runs real threads through the kernel kit: spawning, suspending, waiting, exiting, killing,
 * naming, sleeping and atomic arithmetic. A spawned thread stays suspended until it is resumed,
 * waited for or killed. Thread functions reach the test's state through their data pointer, often
 * to atomics on the test's stack, so a test waits for such a thread or kills it before that state
 * goes away. States a thread reaches in its own time are polled with eventually, while fixed
 * snoozes give a thread that should stay still the chance to betray itself.
 */
#include <kernel/OS.h>

#include <tests/support/eventually.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Gives a snapshot that may be stale at once, so callers poll it when the thread moves on its own.
// An ended thread fails the check inside, which is why tests that expect one to be gone call
// get_thread_info themselves.
thread_state state_of(thread_id thread) {
    thread_info info;
    EXPECT_EQ(get_thread_info(thread, &info), B_OK);
    return info.state;
}

// The pointer is not followed: its value is the number itself, so -5 passed as data comes back as
// exit value -5.
int32 return_data(void* data) {
    return int32(reinterpret_cast<intptr_t>(data));
}

// Counts until told to stop; a short sleep per round keeps the loop at a point where signals land.
struct Counter {
    std::atomic<int> count{0};
    std::atomic<bool> stop{false};
    static int32 Run(void* data) {
        auto* self = static_cast<Counter*>(data);
        while (!self->stop) {
            self->count++;
            snooze(50);
        }
        // Reached only by leaving the loop, so an exit value of 7 shows that the thread ended
        // normally.
        return 7;
    }
};

// Sets a flag when destroyed, to see that a killed thread's stack is unwound.
struct Sentinel {
    // Points to a flag owned by the test, which must still exist when the thread's stack is
    // unwound.
    std::atomic<bool>* destroyed;
    ~Sentinel() { *destroyed = true; }
};

// The three flags tell a test how far the thread got: inside the loop, unwound, or beyond the
// loop, where a killed thread must never arrive.
struct KillTarget {
    std::atomic<bool> running{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> pastTheLoop{false};
    static int32 Run(void* data) {
        auto* self = static_cast<KillTarget*>(data);
        // Created before running is set, so a test that has seen running knows there is an object
        // to unwind.
        Sentinel sentinel{&self->destroyed};
        self->running = true;
        // At least 100 seconds of short sleeps, far longer than a kill should take, yet finite, so
        // the thread ends in any case.
        for (int i = 0; i < 100000; i++)
            snooze(1000);
        self->pastTheLoop = true;
        return 0;
    }
};

} // namespace

TEST(Kernel, SpawnedThreadWaitsForResume) {
    std::atomic<bool> ran{false};
    thread_id thread = spawn_thread(
        [](void* data) -> int32 {
            static_cast<std::atomic<bool>*>(data)->store(true);
            return 3;
        },
        "suspended start", B_NORMAL_PRIORITY, &ran);
    ASSERT_GT(thread, 0);
    // Gives a thread that started too early 20 milliseconds to set the flag.
    snooze(20000);
    EXPECT_FALSE(ran);
    EXPECT_EQ(state_of(thread), B_THREAD_SUSPENDED);

    EXPECT_EQ(resume_thread(thread), B_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(exitValue, 3);
}

TEST(Kernel, SuspendStopsARunningThreadUntilResumed) {
    Counter counter;
    thread_id thread = spawn_thread(Counter::Run, "counter", B_NORMAL_PRIORITY, &counter);
    ASSERT_EQ(resume_thread(thread), B_OK);
    // Makes sure the loop is turning, so that the suspension really stops something.
    ASSERT_TRUE(eventually([&] { return counter.count > 5; }));

    ASSERT_EQ(suspend_thread(thread), B_OK);
    EXPECT_EQ(state_of(thread), B_THREAD_SUSPENDED);
    EXPECT_EQ(suspend_thread(thread), B_OK) << "suspending twice is harmless";
    // Read after suspend_thread has returned, when the thread must already be still. The 30
    // milliseconds that follow would hold many rounds of a running counter.
    int before = counter.count;
    snooze(30000);
    EXPECT_EQ(counter.count, before);

    // A single resume is enough after two suspends: they are not counted, unlike the hides of a
    // window.
    EXPECT_EQ(resume_thread(thread), B_OK);
    EXPECT_TRUE(eventually([&] { return counter.count > before + 5; }));
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE) << "a running thread is not suspended";

    counter.stop = true;
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 7);
}

TEST(Kernel, ThreadCanSuspendItself) {
    std::atomic<bool> resumed{false};
    thread_id thread = spawn_thread(
        [](void* data) -> int32 {
            suspend_thread(find_thread(nullptr));
            static_cast<std::atomic<bool>*>(data)->store(true);
            return 0;
        },
        "self suspend", B_NORMAL_PRIORITY, &resumed);
    resume_thread(thread);
    ASSERT_TRUE(eventually([&] { return state_of(thread) == B_THREAD_SUSPENDED; }));
    // Time in which the flag would be set if the thread ran on past its own suspend_thread call.
    snooze(10000);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(resume_thread(thread), B_OK);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_TRUE(resumed);
}

TEST(Kernel, WaitForThreadCollectsTheExitValueOnce) {
    // Already ended before anyone waits: the value is kept for the first wait.
    thread_id early = spawn_thread(return_data, "early", B_NORMAL_PRIORITY, reinterpret_cast<void*>(-5));
    resume_thread(early);
    // The thread is over once its id is unknown to get_thread_info, although wait_for_thread can
    // still collect its value.
    ASSERT_TRUE(eventually([&] {
        thread_info info;
        return get_thread_info(early, &info) == B_BAD_THREAD_ID;
    }));
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(early, &exitValue), B_OK);
    EXPECT_EQ(exitValue, -5);
    EXPECT_EQ(wait_for_thread(early, &exitValue), B_BAD_THREAD_ID) << "collected already";

    // Never resumed: waiting starts it.
    thread_id idle = spawn_thread(return_data, "idle", B_NORMAL_PRIORITY, reinterpret_cast<void*>(12));
    EXPECT_EQ(wait_for_thread(idle, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 12);

    // Suspended: waiting resumes it.
    thread_id parked = spawn_thread(
        [](void*) -> int32 {
            suspend_thread(find_thread(nullptr));
            return 4;
        },
        "parked", B_NORMAL_PRIORITY, nullptr);
    resume_thread(parked);
    ASSERT_TRUE(eventually([&] { return state_of(parked) == B_THREAD_SUSPENDED; }));
    EXPECT_EQ(wait_for_thread(parked, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 4);

    // A thread waiting for itself would never wake, so the call is refused at once.
    EXPECT_EQ(wait_for_thread(find_thread(nullptr), &exitValue), B_WOULD_BLOCK);
    EXPECT_EQ(wait_for_thread(-1, &exitValue), B_BAD_THREAD_ID);
}

TEST(Kernel, ExitThreadEndsAtOnceWithItsValue) {
    std::atomic<bool> destroyed{false};
    thread_id thread = spawn_thread(
        [](void* data) -> int32 {
            Sentinel sentinel{static_cast<std::atomic<bool>*>(data)};
            // Leaves the function from the middle, yet still unwinds the stack, so the Sentinel is
            // destroyed. The exit value is 99, not the 1 of the return below.
            exit_thread(99);
            return 1;
        },
        "exits", B_NORMAL_PRIORITY, &destroyed);
    resume_thread(thread);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 99);
    EXPECT_TRUE(destroyed);
}

TEST(Kernel, KillThreadEndsThreadsInEveryState) {
    // Never started: its function never runs.
    std::atomic<bool> ran{false};
    thread_id idle = spawn_thread(
        [](void* data) -> int32 {
            static_cast<std::atomic<bool>*>(data)->store(true);
            return 0;
        },
        "idle", B_NORMAL_PRIORITY, &ran);
    EXPECT_EQ(kill_thread(idle), B_OK);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(idle, &exitValue), B_OK);
    // Even a thread that never ran can be waited for, and it reports the kill as its exit value.
    EXPECT_EQ(exitValue, B_INTERRUPTED);
    EXPECT_FALSE(ran);

    // Running, and suspended: kill_thread returns once the thread is gone, its stack unwound.
    for (bool suspendFirst : {false, true}) {
        SCOPED_TRACE(suspendFirst ? "suspended" : "running");
        // Made afresh for both rounds, so flags set in the first cannot satisfy the second.
        KillTarget target;
        thread_id thread = spawn_thread(KillTarget::Run, "target", B_NORMAL_PRIORITY, &target);
        resume_thread(thread);
        ASSERT_TRUE(eventually([&] { return target.running.load(); }));
        if (suspendFirst) {
            ASSERT_EQ(suspend_thread(thread), B_OK);
        }
        EXPECT_EQ(kill_thread(thread), B_OK);
        // Checked without waiting first, since the unwinding must be finished when kill_thread
        // returns.
        EXPECT_TRUE(target.destroyed);
        EXPECT_FALSE(target.pastTheLoop);
        thread_info info;
        EXPECT_EQ(get_thread_info(thread, &info), B_BAD_THREAD_ID);
        // The id is gone for get_thread_info, but the exit value is kept for one wait, as for a
        // thread that ended by itself.
        EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
        EXPECT_EQ(exitValue, B_INTERRUPTED);
    }
    EXPECT_EQ(kill_thread(-1), B_BAD_THREAD_ID);
}

TEST(Kernel, KillThreadOnItselfLetsTheFunctionFinish) {
    // What a self-deleting object's destructor does: kill itself, then free and return normally.
    thread_id returns = spawn_thread(
        [](void*) -> int32 {
            // Only marks the calling thread and returns. No kernel wait follows, so the function
            // reaches its own return and 42 stands as the exit value.
            kill_thread(find_thread(nullptr));
            char* memory = new char[16];
            delete[] memory;
            return 42;
        },
        "self kill", B_NORMAL_PRIORITY, nullptr);
    resume_thread(returns);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(returns, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);

    // The mark ends the thread at its next kernel wait.
    std::atomic<bool> pastSnooze{false};
    thread_id sleeps = spawn_thread(
        [](void* data) -> int32 {
            kill_thread(find_thread(nullptr));
            // The marked thread ends inside this sleep, so the store below is never reached and
            // the exit value is B_INTERRUPTED, not 0.
            snooze(1000);
            static_cast<std::atomic<bool>*>(data)->store(true);
            return 0;
        },
        "self kill, then sleep", B_NORMAL_PRIORITY, &pastSnooze);
    resume_thread(sleeps);
    EXPECT_EQ(wait_for_thread(sleeps, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_INTERRUPTED);
    EXPECT_FALSE(pastSnooze);
}

TEST(Kernel, ThreadInfoNamesAndStates) {
    Counter counter;
    // Left suspended while its name and priority are examined; a thread can be looked up and
    // changed before it runs.
    thread_id thread = spawn_thread(Counter::Run, "first name", B_LOW_PRIORITY, &counter);
    thread_info info;
    ASSERT_EQ(get_thread_info(thread, &info), B_OK);
    EXPECT_EQ(info.thread, thread);
    EXPECT_EQ(info.team, getpid());
    EXPECT_STREQ(info.name, "first name");
    EXPECT_EQ(info.priority, B_LOW_PRIORITY);
    EXPECT_EQ(find_thread("first name"), thread);

    std::string longName(40, 'n');
    EXPECT_EQ(rename_thread(thread, longName.c_str()), B_OK);
    ASSERT_EQ(get_thread_info(thread, &info), B_OK);
    // A name that is too long is cut, not refused: B_OS_NAME_LENGTH - 1 letters stay, leaving room
    // for the closing null.
    EXPECT_EQ(std::string(info.name), longName.substr(0, B_OS_NAME_LENGTH - 1));
    EXPECT_EQ(find_thread("first name"), B_NAME_NOT_FOUND);
    EXPECT_EQ(rename_thread(thread, nullptr), B_BAD_VALUE);

    // Success returns the previous priority, not B_OK.
    EXPECT_EQ(set_thread_priority(thread, B_DISPLAY_PRIORITY), B_LOW_PRIORITY);
    ASSERT_EQ(get_thread_info(thread, &info), B_OK);
    EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);

    // The size given must match the structure; one byte less is refused.
    EXPECT_EQ(_get_thread_info(thread, &info, sizeof(info) - 1), B_BAD_VALUE);

    // A thread that mostly sleeps is seen asleep; one blocked in wait_for_thread is seen waiting.
    resume_thread(thread);
    EXPECT_TRUE(eventually([&] { return state_of(thread) == B_THREAD_ASLEEP; }));
    thread_id waiter = spawn_thread(
        [](void* data) -> int32 {
            // The status of the inner wait becomes this thread's exit value, so the B_OK collected
            // from it below means that its wait succeeded.
            return wait_for_thread(thread_id(reinterpret_cast<intptr_t>(data)), nullptr);
        },
        "waiter", B_NORMAL_PRIORITY, reinterpret_cast<void*>(intptr_t(thread)));
    resume_thread(waiter);
    EXPECT_TRUE(eventually([&] { return state_of(waiter) == B_THREAD_WAITING; }));

    // Ends the chain in turn: the counter leaves its loop, which releases the waiter, which
    // releases this test. The waiter has then collected the counter's exit value, so the test does
    // not wait for the counter itself.
    counter.stop = true;
    status_t exitValue = -1;
    EXPECT_EQ(wait_for_thread(waiter, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_OK);

    EXPECT_EQ(get_thread_info(-1, &info), B_BAD_THREAD_ID);
    EXPECT_EQ(rename_thread(-1, "x"), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(-1), B_BAD_THREAD_ID);
    EXPECT_EQ(suspend_thread(-1), B_BAD_THREAD_ID);
    EXPECT_EQ(spawn_thread(nullptr, "no function", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

TEST(Kernel, CallingThreadHasAnIdToo) {
    // The test's own thread was not made by spawn_thread here; it must still have an id, and the
    // same one when asked again.
    thread_id self = find_thread(nullptr);
    ASSERT_GT(self, 0);
    EXPECT_EQ(find_thread(nullptr), self);
    EXPECT_EQ(state_of(self), B_THREAD_RUNNING);
}

TEST(Kernel, SnoozeSleepsAtLeastTheTimeAsked) {
    bigtime_t start = system_time();
    EXPECT_EQ(snooze(10000), B_OK);
    // Only the lower bound is checked, because a busy machine may wake the thread later.
    EXPECT_GE(system_time() - start, 10000);
    EXPECT_EQ(snooze(-1), B_BAD_VALUE);
}

TEST(Kernel, AtomicsReturnThePreviousValue) {
    // The value runs 5 + 3 = 8, then 8 | 0x10 = 0x18, then 0x18 & 0x18 = 0x18, then 1. Each call
    // returns what was there before its change, so a result shows the effect of the call above it.
    int32 value = 5;
    EXPECT_EQ(atomic_add(&value, 3), 5);
    EXPECT_EQ(atomic_or(&value, 0x10), 8);
    EXPECT_EQ(atomic_and(&value, 0x18), 0x18);
    EXPECT_EQ(atomic_get(&value), 0x18);
    EXPECT_EQ(atomic_set(&value, 1), 0x18);
    // The new value comes before the expected one. The value is 1, so expecting 2 stores nothing,
    // and expecting 1 stores 9. Both calls return 1; only comparing the result with the expected
    // value tells them apart.
    EXPECT_EQ(atomic_test_and_set(&value, 9, 2), 1) << "no match, no store";
    EXPECT_EQ(atomic_test_and_set(&value, 9, 1), 1);
    EXPECT_EQ(value, 9);
}

TEST(Kernel, AtomicAddIsExactAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    int32 total = 0;
    thread_id threads[kThreads];
    // All threads are spawned before the first is resumed, so their loops have the best chance to
    // overlap.
    for (thread_id& thread : threads) {
        thread = spawn_thread(
            [](void* data) -> int32 {
                // The lambda captures nothing, as it must to become a plain function pointer. The
                // total therefore comes in through data, while kRounds is a compile-time constant
                // and needs no capture.
                for (int i = 0; i < kRounds; i++)
                    atomic_add(static_cast<int32*>(data), 1);
                return 0;
            },
            "adder", B_NORMAL_PRIORITY, &total);
        ASSERT_GT(thread, 0);
    }
    for (thread_id thread : threads)
        resume_thread(thread);
    // All eight must be finished before the sum is read and before total goes out of scope.
    for (thread_id thread : threads)
        wait_for_thread(thread, nullptr);
    // 8 * 20000 = 160000; an update lost between two threads would leave the sum lower.
    EXPECT_EQ(atomic_get(&total), kThreads * kRounds);
}
