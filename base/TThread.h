#pragma once
/// vornak::TThread: one kernel thread in an object. The thread is created with the object, suspended,
/// and runs Execute once resumed; with SetAutoDelete(true) the object deletes itself when Execute
/// returns. The destructor kills a thread that still runs, but only after a subclass's own members are
/// gone: a subclass whose Execute uses them ends the thread in its own destructor.

#include <kernel/OS.h>

#include <atomic>

namespace vornak {

class TThread {
public:
    /// Spawns the kernel thread, suspended; a failed spawn leaves a negative threadId.
    TThread(const char* threadName, int32 priority);
    /// Kills the kernel thread if it still runs.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    /// Starts or continues the thread; true when the kernel agreed.
    bool Resume();
    /// Suspends the thread; true when the kernel agreed.
    bool Suspend();
    /// Waits until the thread has ended; always true.
    bool Wait();
    /// Asks Execute to end early by raising stopRequested; always true.
    virtual bool Terminate();
    /// Renames the kernel thread; true when the kernel agreed.
    bool SetName(const char* threadName);
    /// Whether the object deletes itself once Execute returns; always true.
    bool SetAutoDelete(bool autoDelete);
    /// Whether Execute has returned.
    bool IsTerminated() const;
    /// Whether the kernel reports the thread as suspended.
    bool IsSuspended() const;

    /// The kernel entry point: runs Execute on data, then deletes it when asked to.
    static int32 RunThread(void* data);

protected:
    /// The thread's body; its result becomes the thread's exit value.
    virtual int32 Execute() = 0;

    // The flags cross threads (stopRequested inwards, finished outwards, autoDelete may be set after
    // Resume), so they are atomic: plain bools would be a data race.

    /// Raised by Terminate; Execute may poll it to end early.
    std::atomic<bool> stopRequested;
    /// The kernel thread, or the negative status of a failed spawn.
    thread_id threadId;
    /// Whether RunThread deletes the object once Execute has returned.
    std::atomic<bool> autoDelete;
    /// Raised once Execute has returned.
    std::atomic<bool> finished;
};

} // namespace vornak
