#pragma once
/// The desktop toolkit's own thread. Qt's widgets may only be touched on the thread that made the
/// application object, and the kit's loopers are many threads, so the application runs on a thread
/// of its own and every Qt call is carried over to it.

#include <functional>
#include <thread>

class QObject;

class QtGuiThread {
public:
    /// Starts the thread and its application object once; later calls return the same one.
    static QtGuiThread* Get();

    /// Runs `work` on the GUI thread and waits for it (directly when already there).
    void Run(const std::function<void()>& work);
    /// Runs `work` on the GUI thread later, without waiting.
    void Post(std::function<void()> work);
    bool IsGuiThread() const;

private:
    QtGuiThread();
    void Loop();

    std::thread fThread;
    std::thread::id fId;
    QObject* fContext = nullptr;
};
