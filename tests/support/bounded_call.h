#pragma once
// Calls that must not block on a FIFO, bounded so that a regression fails instead of hanging the run.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/// Runs `call` on a thread of its own and waits a few seconds for it. True when it returned in time.
/// Otherwise the FIFO at `fifo` is opened for writing and closed, which frees a reader stuck in open,
/// and the thread is left to itself: a call stuck for good cannot hold up the test any more.
inline bool returns_without_blocking(const std::string& fifo, std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([done, call = std::move(call)] {
        call();
        done->store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done->load()) {
        worker.join();
        return true;
    }
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        close(writer);
    worker.detach();
    return false;
}
