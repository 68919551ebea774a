#pragma once
/// The desktop toolkit's own thread. Qt's widgets may only be touched on the thread that made the
/// application object, and the kit's loopers are many threads, so the application runs on a thread
/// of its own and every Qt call is carried over to it.
///
/// The work itself travels through a queue of ours, under a lock that every checker sees; Qt's
/// event queue only carries an empty wake-up, one per job.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

class QtGuiThread {
public:
    /// Starts the thread and its application object once; later calls return the same one.
    static QtGuiThread* Get();

    /// Runs `work` on the GUI thread and waits for it (directly when already there).
    void Run(const std::function<void()>& work);
    bool IsGuiThread() const;

private:
    struct Job {
        std::function<void()> work;
        bool done = false;
    };

    QtGuiThread();
    /// On the GUI thread: takes the job its wake-up stands for and runs it.
    void RunNext();

    std::thread::id fId;
    QObject* fContext = nullptr;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::shared_ptr<Job>> fJobs;
};
