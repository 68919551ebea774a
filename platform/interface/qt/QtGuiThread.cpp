#include "QtGuiThread.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

QtGuiThread* QtGuiThread::Get() {
    // Never destroyed: after Quit it still answers, doing nothing.
    static QtGuiThread* thread = new QtGuiThread();
    return thread;
}

QtGuiThread::QtGuiThread() {
    bool ready = false;
    fThread = std::thread([this, &ready]() {
        static int argc = 1;
        static char name[] = "kestrune";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        // Alerts and panels come and go; the loop must outlive every window.
        app->setQuitOnLastWindowClosed(false);
        // Qt's record of this thread is counted by the objects living on it, and Qt releases it once
        // more than it takes it when its application's thread is not the process's first one. The
        // instances of its plugins (the X platform, the input context, the image formats) live on
        // this thread but are deleted by Qt's own clean-up as the process exits, after this thread
        // has ended; without one more holder the record went with the first of them and the next
        // wrote into freed memory (and now and then into the allocator's lists). This object is
        // that holder: it is never deleted, so the last plugin instance is the record's last user.
        static QObject* const holder = new QObject();
        (void)holder;
        {
            // Notified under the lock: the waiting constructor returns as soon as it sees ready.
            std::lock_guard<std::mutex> guard(fLock);
            fId = std::this_thread::get_id();
            fContext = new QObject();
            ready = true;
            fChanged.notify_all();
        }
        app->exec();
        // Wake-ups posted before Quit but not delivered when the loop ended still have callers
        // waiting for their jobs.
        QCoreApplication::sendPostedEvents();
        delete fContext;
        fContext = nullptr;
        delete app;
    });
    std::unique_lock<std::mutex> guard(fLock);
    fChanged.wait(guard, [&] { return ready; });
}

bool QtGuiThread::IsGuiThread() const {
    return std::this_thread::get_id() == fId;
}

bool QtGuiThread::Post(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> post(fPostLock);
        if (!fAccepting)
            return false;
        // The wake-up goes first and the job after it, so that everything the wake-up's delivery
        // touches was written before the lock hands the job over.
        QMetaObject::invokeMethod(
            fContext, [] { QtGuiThread::Get()->RunNext(); }, Qt::QueuedConnection);
    }
    std::lock_guard<std::mutex> guard(fLock);
    fJobs.push_back(job);
    fChanged.notify_all();
    return true;
}

void QtGuiThread::Run(const std::function<void()>& work) {
    if (IsGuiThread()) {
        work();
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = work;
    if (!Post(job))
        return;
    std::unique_lock<std::mutex> guard(fLock);
    fChanged.wait(guard, [&] { return job->done; });
}

void QtGuiThread::Quit() {
    auto job = std::make_shared<Job>();
    job->work = [] {
        // What the program left open goes while its application still stands; a window's own
        // dialogs go with it, so each is looked at again before it is deleted.
        QList<QPointer<QWidget>> left;
        for (QWidget* widget : QApplication::topLevelWidgets())
            left.append(widget);
        for (const QPointer<QWidget>& widget : left)
            delete widget.data();
        QCoreApplication::quit();
    };
    if (!Post(job))
        return;
    {
        // No wake-up is posted after the quit's, so the loop's end delivers every one.
        std::lock_guard<std::mutex> post(fPostLock);
        fAccepting = false;
    }
    fThread.join();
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
