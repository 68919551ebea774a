#pragma once
/// BLooper: a thread with a message queue that hands each message to its target handler.
///
/// Run starts the thread. PostMessage may be called from any thread; messages are handled one at a
/// time, in the order they were posted, while the looper is locked by its own thread. Quit ends the
/// loop and deletes the looper (so create loopers with new): from another thread it stops the loop,
/// waits for the thread to end and deletes the object; from the looper's own thread the loop ends
/// after the current message and the thread deletes the object on its way out. Messages still queued
/// are deleted unhandled (a sender waiting for a reply then gets B_NO_REPLY). BApplication's Quit
/// does not delete.
///
/// The queue never drops a posted message. Its capacity only limits senders that give a finite
/// delivery time-out (BMessenger::SendMessage): they wait for room at most that long.

#include <app/Handler.h>
#include <app/Message.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class BLooper : public BHandler {
public:
    BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
            int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    /// Call Quit instead while the loop runs; a running loop is stopped here as a last resort.
    ~BLooper() override;

    /// Posts a message with only a code to the preferred handler.
    status_t PostMessage(uint32 command);
    /// Posts a copy of message to handler (NULL: the preferred handler, or the looper itself);
    /// replies go to replyTo. B_MISMATCHED_VALUES when handler belongs to another looper.
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr, BHandler* replyTo = nullptr);

    /// Hands message to handler; the default calls handler->MessageReceived, and answers
    /// B_QUIT_REQUESTED sent to the looper with QuitRequested() and Quit().
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    /// Starts the looper's thread; B_ALREADY_RUNNING (as a thread_id) when it runs already.
    virtual thread_id Run();
    /// Ends the loop and deletes the looper (see the top of this header).
    virtual void Quit();
    /// Asked by the default handling of B_QUIT_REQUESTED; true lets the looper quit.
    virtual bool QuitRequested();

    /// Locks the looper for the calling thread (recursive). False when the looper is gone.
    bool Lock();
    /// Releases one level of the calling thread's lock.
    void Unlock();
    /// Lock with a time-out: B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is gone.
    status_t LockWithTimeout(bigtime_t timeout);
    /// True when the calling thread holds the lock.
    bool IsLocked() const;
    /// The thread holding the lock, or -1.
    thread_id LockingThread() const;
    /// How many times the holder has locked.
    int32 CountLocks() const;

    /// Adds handler to this looper; it must not belong to another.
    void AddHandler(BHandler* handler);
    /// Takes handler out of this looper; false when it was not in it.
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    /// The handler that gets messages posted without a target (NULL: the looper itself).
    BHandler* PreferredHandler() const;
    void SetPreferredHandler(BHandler* handler);

    /// The looper's thread, or -1 before Run.
    thread_id Thread() const;
    team_id Team() const;
    /// The message being handled, while MessageReceived runs on the looper's thread.
    BMessage* CurrentMessage() const;
    /// Takes the current message away from the looper; the caller then deletes it.
    BMessage* DetachCurrentMessage();
    /// True when messages wait in the queue.
    bool IsMessageWaiting() const;

    /// The looper whose thread is the given one, or NULL.
    static BLooper* LooperForThread(thread_id thread);

protected:
    /// Runs the message loop in the calling thread until Quit (BApplication::Run uses it).
    void RunLoopInCallingThread();
    /// Makes the loop end after the current message; true when called on the looper's thread.
    bool StopLoop();
    /// Waits until the loop, started in some thread, has ended.
    void WaitForLoopEnd();

private:
    friend class BMessenger;
    friend class BHandler;

    /// Queues message (taken over; its target already set) in looper if that still exists, waiting
    /// for room at most timeout when the queue is full.
    static status_t Deliver(BLooper* looper, BMessage* message, bigtime_t timeout);
    /// True when looper exists and handler (unless NULL) belongs to it.
    static bool IsValidTarget(const BLooper* looper, const BHandler* handler);
    bool IsLoopThread() const;
    void Loop();
    static void ThreadEntry(BLooper* looper);
    static bool IsAlive(const BLooper* looper);
    /// Resolves the handler a queued message goes to; NULL when it is gone.
    BHandler* TargetOf(const BMessage* message);
    /// The same with fQueueMutex held by the caller.
    BHandler* TargetOfLocked(const BMessage* message);
    void DrainQueue();
    /// True when a quit request's last message has been handled.
    bool Stopping() const;

    // The looper's lock.
    mutable std::mutex fLockMutex;
    std::condition_variable fLockCondition;
    std::thread::id fLockOwner;
    thread_id fLockOwnerId = -1;
    int32 fLockCount = 0;

    // The queue. Messages are numbered as they arrive; a quit request names the number of the last
    // message to handle, so everything posted before Quit is still handled in order. The loop takes
    // the whole queue at once (fTaken of it still unhandled) and counts each message in fDequeued as
    // it handles it; both counters and fStopAt change under fQueueMutex or on the loop's thread and are
    // read between messages without the mutex.
    mutable std::mutex fQueueMutex;
    std::condition_variable fQueueCondition;
    std::condition_variable fRoomCondition;
    std::condition_variable fStateCondition;
    std::deque<BMessage*> fQueue;
    size_t fCapacity;
    uint64 fEnqueued = 0;
    std::atomic<uint64> fDequeued{0};
    std::atomic<int64> fStopAt{-1};
    std::atomic<size_t> fTaken{0};
    // Bumped whenever a handler leaves or the preferred handler changes (under fQueueMutex).
    std::atomic<uint64> fHandlerGeneration{0};
    int32 fSenders = 0;
    bool fDying = false;
    bool fLoopRunning = false;
    bool fLoopEnded = false;

    std::thread fThread;
    std::thread::id fLoopThreadId;
    thread_id fThreadId = -1;
    int32 fPriority;
    bool fDeleteWhenLoopEnds = false;

    std::vector<BHandler*> fHandlers;
    BHandler* fPreferred = nullptr;
    BMessage* fCurrentMessage = nullptr;
};
