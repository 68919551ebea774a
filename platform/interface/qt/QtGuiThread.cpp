#include "QtGuiThread.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

QtGuiThread* QtGuiThread::Get() {
    // Never destroyed: the thread runs to the end of the process.
    static QtGuiThread* thread = new QtGuiThread();
    return thread;
}

QtGuiThread::QtGuiThread() {
    std::mutex lock;
    std::condition_variable started;
    bool ready = false;
    fThread = std::thread([&]() {
        fId = std::this_thread::get_id();
        static int argc = 1;
        static char name[] = "kestrune";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        // Alerts and panels come and go; the loop must outlive every window.
        app->setQuitOnLastWindowClosed(false);
        fContext = new QObject();
        {
            std::lock_guard<std::mutex> guard(lock);
            ready = true;
        }
        started.notify_one();
        app->exec();
    });
    std::unique_lock<std::mutex> guard(lock);
    started.wait(guard, [&] { return ready; });
    fThread.detach();
}

bool QtGuiThread::IsGuiThread() const {
    return std::this_thread::get_id() == fId;
}

void QtGuiThread::Run(const std::function<void()>& work) {
    if (IsGuiThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(fContext, work, Qt::BlockingQueuedConnection);
}

void QtGuiThread::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(fContext, std::move(work), Qt::QueuedConnection);
}
