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

    /// Runs `work` on the GUI thread and waits for it (directly when already there). Once Quit has
    /// begun, does nothing.
    void Run(const std::function<void()>& work);
    bool IsGuiThread() const;
    /// Ends the toolkit on its own thread: the windows left are deleted, the application object is
    /// destroyed there, and the thread ends before Quit returns. Qt's globals then go with the
    /// process as they expect to, after their application. Not from the GUI thread.
    void Quit();

private:
    struct Job {
        std::function<void()> work;
        bool done = false;
    };

    QtGuiThread();
    /// On the GUI thread: takes the job its wake-up stands for and runs it.
    void RunNext();

    /// Queues work (the job of one wake-up); false once Quit has begun.
    bool Post(const std::shared_ptr<Job>& job);

    std::thread fThread;
    std::thread::id fId;
    QObject* fContext = nullptr;
    /// Held while a wake-up is posted, so that the context is not deleted under a poster.
    std::mutex fPostLock;
    bool fAccepting = true;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::shared_ptr<Job>> fJobs;
};
