#pragma once
/// One thread that runs the tasks it is given one after the other, kept for the whole run: starting a
/// thread per task costs a clone and its set-up each time, where a waiting thread costs one wake-up.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TBackgroundWorker {
public:
    TBackgroundWorker() = default;
    /// Waits for the task in hand, then ends the thread.
    ~TBackgroundWorker();
    TBackgroundWorker(const TBackgroundWorker&) = delete;
    TBackgroundWorker& operator=(const TBackgroundWorker&) = delete;

    /// Runs task on the worker once the task before it has ended; the thread starts with the first.
    void Run(std::function<void()> task);
    /// Returns once the last task given has ended, so what it wrote may be read.
    void Wait();

private:
    void Serve();

    std::mutex fLock;
    std::condition_variable fChanged;
    std::function<void()> fTask;
    bool fBusy = false;
    bool fQuit = false;
    std::thread fThread;
};
