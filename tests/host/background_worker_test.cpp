// The worker that extracts ahead: one task at a time, in the order given, on one thread for the run.

#include <host/TBackgroundWorker.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Each task starts only once the one before it has ended, all on one thread, and what a task wrote
// is there to read once Wait returns, also when the task was still running when Wait was called.
TEST(BackgroundWorker, RunsTasksOneAfterTheOtherOnOneThread) {
    TBackgroundWorker worker;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 50; i++) {
        worker.Run([&, i] {
            overlapped |= running.fetch_add(1) != 0;
            if (i % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            running.fetch_sub(1);
        });
        if (i % 7 == 0) {
            worker.Wait();
            ASSERT_EQ(order.size(), size_t(i + 1));
        }
    }
    worker.Wait();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(order[size_t(i)], i);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Destroyed while a task runs, the worker lets it end first; one never given a task starts no thread.
TEST(BackgroundWorker, EndsOnlyAfterTheTaskInHand) {
    std::atomic<bool> ended{false};
    {
        TBackgroundWorker worker;
        worker.Run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        });
    }
    EXPECT_TRUE(ended.load());
    TBackgroundWorker idle;
    idle.Wait();
}

} // namespace
