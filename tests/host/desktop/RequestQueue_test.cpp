// The window's requests reach the playing thread in the order pressed, with their values, and a
// wait for the next one ends as soon as one is pushed.

#include <host/desktop/TRequestQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

TEST(RequestQueue, KeepsOrderAndValuesAndClearDropsWhatWasNotTaken) {
    TRequestQueue queue;
    TPlayerRequest seek;
    seek.command = TPlayerCommand::kSeekTo;
    seek.seconds = 12.5;
    queue.Push(TPlayerCommand::kPause);
    queue.Push(seek);
    queue.Push(TPlayerCommand::kNext);
    EXPECT_EQ(queue.Poll(0), TPlayerCommand::kPause);
    const TPlayerRequest taken = queue.PollRequest(0);
    EXPECT_EQ(taken.command, TPlayerCommand::kSeekTo);
    EXPECT_DOUBLE_EQ(taken.seconds, 12.5);
    queue.Clear();
    EXPECT_EQ(queue.PollRequest(0).command, TPlayerCommand::kNone);
    EXPECT_EQ(queue.Poll(20), TPlayerCommand::kNone) << "an empty queue answers after its wait";
}

TEST(RequestQueue, AWaitingPollWakesWhenARequestArrives) {
    TRequestQueue queue;
    auto polled = std::async(std::launch::async, [&queue] { return queue.PollRequest(10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TPlayerRequest volume;
    volume.command = TPlayerCommand::kSetVolume;
    volume.volume = 40;
    queue.Push(volume);
    // Well before the poll's own ten seconds.
    ASSERT_EQ(polled.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const TPlayerRequest taken = polled.get();
    EXPECT_EQ(taken.command, TPlayerCommand::kSetVolume);
    EXPECT_EQ(taken.volume, 40);
}

} // namespace
