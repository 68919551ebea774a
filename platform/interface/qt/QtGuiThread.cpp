#include "QtGuiThread.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>

QtGuiThread* QtGuiThread::Get() {
    // Never destroyed: the thread runs to the end of the process.
    static QtGuiThread* thread = new QtGuiThread();
    return thread;
}

QtGuiThread::QtGuiThread() {
    bool ready = false;
    std::thread([this, &ready]() {
        static int argc = 1;
        static char name[] = "kestrune";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        // Alerts and panels come and go; the loop must outlive every window.
        app->setQuitOnLastWindowClosed(false);
        {
            // Notified under the lock: the waiting constructor returns as soon as it sees ready.
            std::lock_guard<std::mutex> guard(fLock);
            fId = std::this_thread::get_id();
            fContext = new QObject();
            ready = true;
            fChanged.notify_all();
        }
        app->exec();
    }).detach();
    std::unique_lock<std::mutex> guard(fLock);
    fChanged.wait(guard, [&] { return ready; });
}

bool QtGuiThread::IsGuiThread() const {
    return std::this_thread::get_id() == fId;
}

void QtGuiThread::Run(const std::function<void()>& work) {
    if (IsGuiThread()) {
        work();
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = work;
    // The wake-up goes first and the job after it, so that everything the wake-up's delivery
    // touches was written before the lock hands the job over.
    QMetaObject::invokeMethod(
        fContext, [] { QtGuiThread::Get()->RunNext(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(fLock);
    fJobs.push_back(job);
    fChanged.notify_all();
    fChanged.wait(guard, [&] { return job->done; });
}

void QtGuiThread::RunNext() {
    std::shared_ptr<Job> job;
    {
        // The job of this wake-up is at most a moment behind it.
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return !fJobs.empty(); });
        job = fJobs.front();
        fJobs.pop_front();
    }
    // A job may run a dialog's own loop; the wake-ups of other jobs are handled inside it.
    job->work();
    std::lock_guard<std::mutex> guard(fLock);
    job->done = true;
    fChanged.notify_all();
}
