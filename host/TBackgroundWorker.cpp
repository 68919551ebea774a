#include <host/TBackgroundWorker.h>

#include <utility>

TBackgroundWorker::~TBackgroundWorker() {
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return !fBusy; });
        fQuit = true;
    }
    fChanged.notify_all();
    if (fThread.joinable()) {
        fThread.join();
    }
}

void TBackgroundWorker::Run(std::function<void()> task) {
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return !fBusy; });
        fTask = std::move(task);
        fBusy = true;
        if (!fThread.joinable()) {
            fThread = std::thread([this] { Serve(); });
        }
    }
    fChanged.notify_all();
}

void TBackgroundWorker::Wait() {
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [this] { return !fBusy; });
}

void TBackgroundWorker::Serve() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        fChanged.wait(lock, [this] { return fQuit || fTask; });
        if (!fTask) {
            return;
        }
        std::function<void()> task = std::move(fTask);
        fTask = nullptr;
        lock.unlock();
        task();
        // The task's captures go before its end is told, so that nothing of it outlives a Wait.
        task = nullptr;
        lock.lock();
        fBusy = false;
        // Told after the lock is let go, so that the waiter does not wake only to wait for it.
        lock.unlock();
        fChanged.notify_all();
        lock.lock();
    }
}
