#include <app/Looper.h>

#include <app/Message.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <unistd.h>
#include <unordered_set>

namespace {

// Every looper that exists, so that a messenger or a lock can tell a live looper from a stale
// address. Lock order: this mutex before a looper's queue mutex. Both live until the process ends,
// since a looper that quit itself may still be leaving its thread while static objects go away.
std::mutex& registry_mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unordered_set<const BLooper*>& registry() {
    static auto* loopers = new std::unordered_set<const BLooper*>;
    return *loopers;
}

} // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name),
      fCapacity(portCapacity > 0 ? size_t(portCapacity) : size_t(B_LOOPER_PORT_DEFAULT_CAPACITY)),
      fPriority(priority) {
    fLooper = this;
    fHandlers.push_back(this);
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry().insert(this);
}

BLooper::~BLooper() {
    {
        std::lock_guard<std::mutex> lock(registry_mutex());
        registry().erase(this);
    }
    if (fThread.joinable()) {
        if (IsLoopThread()) {
            fThread.detach();
        } else {
            {
                std::lock_guard<std::mutex> lock(fQueueMutex);
                fStopAt = int64(fDequeued.load());
                fQueueCondition.notify_all();
            }
            fThread.join();
        }
    }
    {
        // Senders waiting for room give up; those already counted finish before the queue goes.
        std::unique_lock<std::mutex> lock(fQueueMutex);
        fDying = true;
        fRoomCondition.notify_all();
        fStateCondition.wait(lock, [this] { return fSenders == 0; });
        for (BHandler* handler : fHandlers) {
            if (handler != this)
                handler->fLooper = nullptr;
        }
        fHandlers.clear();
    }
    DrainQueue();
    fLooper = nullptr;
}

bool BLooper::IsAlive(const BLooper* looper) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    return registry().count(looper) != 0;
}

bool BLooper::IsValidTarget(const BLooper* looper, const BHandler* handler) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    if (looper == nullptr || registry().count(looper) == 0)
        return false;
    if (handler == nullptr)
        return true;
    std::lock_guard<std::mutex> queueLock(looper->fQueueMutex);
    return std::find(looper->fHandlers.begin(), looper->fHandlers.end(), handler) != looper->fHandlers.end();
}

bool BLooper::IsLoopThread() const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return fLoopRunning && fLoopThreadId == std::this_thread::get_id();
}

// --- posting ---

status_t BLooper::PostMessage(uint32 command) {
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
    if (message == nullptr)
        return B_BAD_VALUE;
    if (handler != nullptr && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    BMessage* copy = new BMessage(*message);
    copy->fTarget = handler;
    copy->fUsePreferredTarget = handler == nullptr;
    if (replyTo != nullptr) {
        copy->fReplyHandler = replyTo;
        copy->fReplyLooper = replyTo->Looper();
    }
    return Deliver(this, copy, B_INFINITE_TIMEOUT);
}

status_t BLooper::Deliver(BLooper* looper, BMessage* message, bigtime_t timeout) {
    std::unique_ptr<BMessage> owned(message);
    std::unique_lock<std::mutex> registryLock(registry_mutex());
    if (looper == nullptr || registry().count(looper) == 0)
        return B_BAD_PORT_ID;
    std::unique_lock<std::mutex> lock(looper->fQueueMutex);
    registryLock.unlock();
    if (looper->fDying)
        return B_BAD_PORT_ID;
    if (!message->fUsePreferredTarget && std::find(looper->fHandlers.begin(), looper->fHandlers.end(),
                                                   message->fTarget) == looper->fHandlers.end())
        return B_BAD_HANDLER;
    // Only a sender with a finite time-out is held back by a full queue, and never the loop's own
    // thread, which would wait for itself.
    bool ownThread = looper->fLoopRunning && looper->fLoopThreadId == std::this_thread::get_id();
    if (timeout < B_INFINITE_TIMEOUT && !ownThread && looper->fQueue.size() >= looper->fCapacity) {
        if (timeout <= 0)
            return B_WOULD_BLOCK;
        looper->fSenders++;
        bool room = looper->fRoomCondition.wait_for(lock, std::chrono::microseconds(timeout), [looper] {
            return looper->fDying || looper->fQueue.size() < looper->fCapacity;
        });
        looper->fSenders--;
        if (looper->fDying) {
            looper->fStateCondition.notify_all();
            return B_BAD_PORT_ID;
        }
        if (!room)
            return B_TIMED_OUT;
    }
    // The loop waits only on an empty queue, and takes all of it when it wakes.
    bool wasEmpty = looper->fQueue.empty();
    looper->fQueue.push_back(owned.release());
    looper->fEnqueued++;
    if (wasEmpty)
        looper->fQueueCondition.notify_one();
    return B_OK;
}

void BLooper::DrainQueue() {
    std::deque<BMessage*> left;
    {
        std::lock_guard<std::mutex> lock(fQueueMutex);
        left.swap(fQueue);
        // Dropped messages count as taken, so that a later quit request is measured right.
        fDequeued += left.size();
        fRoomCondition.notify_all();
    }
    // Deleting a message answers a waiting sender with B_NO_REPLY.
    for (BMessage* message : left)
        delete message;
}

// --- the loop ---

thread_id BLooper::Run() {
    std::unique_lock<std::mutex> lock(fQueueMutex);
    if (fLoopRunning || fThread.joinable())
        return B_ALREADY_RUNNING;
    // The new thread first takes the queue mutex, so fThread is assigned before it can end.
    fThread = std::thread(ThreadEntry, this);
    fStateCondition.wait(lock, [this] { return fLoopRunning || fLoopEnded; });
    // A loop that could not make its own queues ended before it ran.
    if (!fLoopRunning && fThreadId < 0)
        return B_NO_MEMORY;
    return fThreadId;
}

void BLooper::ThreadEntry(BLooper* looper) {
    try {
        looper->Loop();
    } catch (const std::bad_alloc&) {
        // Only the loop's own queues, made before it runs, throw out of Loop: Run says so.
        std::lock_guard<std::mutex> lock(looper->fQueueMutex);
        looper->fLoopEnded = true;
        looper->fStateCondition.notify_all();
    }
    bool deleteLooper;
    {
        std::lock_guard<std::mutex> lock(looper->fQueueMutex);
        deleteLooper = looper->fDeleteWhenLoopEnds;
    }
    if (deleteLooper) {
        looper->fThread.detach();
        delete looper;
    }
}

void BLooper::RunLoopInCallingThread() {
    Loop();
}

void BLooper::Loop() {
    // The loop takes everything queued at once and handles it without the queue's mutex; posters
    // wake it only when the queue was empty, so a burst costs one wake-up, not one per message.
    // The targets are resolved under that lock as well; a handler that leaves or a new preferred
    // handler meanwhile bumps fHandlerGeneration, and the rest of the batch is resolved again.
    // Both queues allocate as they are made, so they are made before the loop says it runs.
    std::deque<BMessage*> batch;
    std::deque<BHandler*> targets;
    {
        std::lock_guard<std::mutex> lock(fQueueMutex);
        fLoopThreadId = std::this_thread::get_id();
        fThreadId = find_thread(nullptr);
        fLoopRunning = true;
        fLoopEnded = false;
        fStateCondition.notify_all();
    }
    for (;;) {
        uint64 generation;
        {
            std::unique_lock<std::mutex> lock(fQueueMutex);
            fQueueCondition.wait(lock, [&] { return Stopping() || !fQueue.empty(); });
            if (Stopping())
                break;
            batch.swap(fQueue);
            fTaken.store(batch.size(), std::memory_order_relaxed);
            fRoomCondition.notify_all();
            // Without memory for the targets, each message is resolved as it is handled.
            try {
                for (BMessage* message : batch)
                    targets.push_back(TargetOfLocked(message));
            } catch (const std::bad_alloc&) {
                targets.clear();
            }
            generation = fHandlerGeneration.load(std::memory_order_relaxed);
        }
        while (!batch.empty() && !Stopping()) {
            BMessage* message = batch.front();
            batch.pop_front();
            const bool resolved = !targets.empty();
            BHandler* handler = nullptr;
            if (resolved) {
                handler = targets.front();
                targets.pop_front();
            }
            // Handlers leave only with the looper locked, so what is resolved now holds until Unlock.
            // The message stops counting as waiting only once the lock is held, so a thread that holds
            // the lock and sees nothing waiting knows every message posted before has been handled.
            Lock();
            fTaken.fetch_sub(1, std::memory_order_relaxed);
            fDequeued.fetch_add(1, std::memory_order_acq_rel);
            message->fDelivered = true;
            if (!resolved || fHandlerGeneration.load(std::memory_order_acquire) != generation)
                handler = TargetOf(message);
            fCurrentMessage = message;
            if (handler != nullptr)
                DispatchMessage(message, handler);
            BMessage* left = fCurrentMessage;
            fCurrentMessage = nullptr;
            Unlock();
            delete left;
        }
        if (!batch.empty())
            break;
    }
    // What the loop took but did not handle goes unhandled, like what is still queued.
    targets.clear();
    fDequeued.fetch_add(batch.size(), std::memory_order_acq_rel);
    fTaken.store(0, std::memory_order_relaxed);
    for (BMessage* message : batch)
        delete message;
    DrainQueue();
    std::lock_guard<std::mutex> lock(fQueueMutex);
    fLoopRunning = false;
    fLoopEnded = true;
    fStopAt = -1;
    fStateCondition.notify_all();
}

BHandler* BLooper::TargetOf(const BMessage* message) {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return TargetOfLocked(message);
}

BHandler* BLooper::TargetOfLocked(const BMessage* message) {
    if (message->fUsePreferredTarget)
        return fPreferred != nullptr ? fPreferred : this;
    // The target may have left the looper while the message waited.
    auto it = std::find(fHandlers.begin(), fHandlers.end(), message->fTarget);
    return it == fHandlers.end() ? nullptr : *it;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        bool quit = QuitRequested();
        if (message->IsSourceWaiting()) {
            BMessage reply(B_REPLY);
            reply.AddBool("result", quit);
            message->SendReply(&reply);
        }
        if (quit)
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

bool BLooper::QuitRequested() {
    return true;
}

bool BLooper::StopLoop() {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    bool own = fLoopRunning && fLoopThreadId == std::this_thread::get_id();
    // From outside, everything posted so far is still handled; from inside, the loop ends after
    // the current message.
    fStopAt = int64(own ? fDequeued.load() : fEnqueued);
    fQueueCondition.notify_all();
    return own;
}

void BLooper::WaitForLoopEnd() {
    std::unique_lock<std::mutex> lock(fQueueMutex);
    fStateCondition.wait(lock, [this] { return !fLoopRunning; });
}

void BLooper::Quit() {
    if (IsLoopThread()) {
        StopLoop();
        std::lock_guard<std::mutex> lock(fQueueMutex);
        fDeleteWhenLoopEnds = true;
        return;
    }
    bool started;
    {
        std::lock_guard<std::mutex> lock(fQueueMutex);
        started = fThread.joinable();
    }
    if (started) {
        // The loop needs the lock to finish; a caller that locked before quitting gives it up.
        while (IsLocked())
            Unlock();
        StopLoop();
        fThread.join();
    }
    delete this;
}

// --- the lock ---

bool BLooper::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    if (!IsAlive(this))
        return B_BAD_VALUE;
    std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(fLockMutex);
    if (fLockCount > 0 && fLockOwner == self) {
        fLockCount++;
        return B_OK;
    }
    auto unlocked = [this] { return fLockCount == 0; };
    if (timeout >= B_INFINITE_TIMEOUT) {
        fLockCondition.wait(lock, unlocked);
    } else if (!fLockCondition.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                        unlocked)) {
        return B_TIMED_OUT;
    }
    fLockOwner = self;
    fLockOwnerId = find_thread(nullptr);
    fLockCount = 1;
    return B_OK;
}

void BLooper::Unlock() {
    std::lock_guard<std::mutex> lock(fLockMutex);
    if (fLockCount == 0 || fLockOwner != std::this_thread::get_id())
        return;
    if (--fLockCount == 0) {
        fLockOwner = std::thread::id();
        fLockOwnerId = -1;
        fLockCondition.notify_one();
    }
}

bool BLooper::IsLocked() const {
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fLockCount > 0 && fLockOwner == std::this_thread::get_id();
}

thread_id BLooper::LockingThread() const {
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fLockOwnerId;
}

int32 BLooper::CountLocks() const {
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fLockCount;
}

// --- handlers ---

void BLooper::AddHandler(BHandler* handler) {
    if (handler == nullptr || handler->fLooper != nullptr)
        return;
    std::lock_guard<std::mutex> lock(fQueueMutex);
    handler->fLooper = this;
    if (handler->fNextHandler == nullptr)
        handler->fNextHandler = this;
    fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (handler == nullptr || handler == this)
        return false;
    // Waits for a message being handled, so the handler is not removed under its own feet.
    bool locked = Lock();
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(fQueueMutex);
        auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
        if (it != fHandlers.end()) {
            fHandlers.erase(it);
            handler->fLooper = nullptr;
            if (handler->fNextHandler == this)
                handler->fNextHandler = nullptr;
            if (fPreferred == handler)
                fPreferred = nullptr;
            fHandlerGeneration.fetch_add(1, std::memory_order_release);
            removed = true;
        }
    }
    if (locked)
        Unlock();
    return removed;
}

int32 BLooper::CountHandlers() const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (index < 0 || size_t(index) >= fHandlers.size())
        return nullptr;
    return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

BHandler* BLooper::PreferredHandler() const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return fPreferred;
}

void BLooper::SetPreferredHandler(BHandler* handler) {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (handler == nullptr || std::find(fHandlers.begin(), fHandlers.end(), handler) != fHandlers.end()) {
        fPreferred = handler;
        fHandlerGeneration.fetch_add(1, std::memory_order_release);
    }
}

// --- information ---

thread_id BLooper::Thread() const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return fThreadId;
}

team_id BLooper::Team() const {
    return team_id(getpid());
}

BMessage* BLooper::CurrentMessage() const {
    return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage() {
    BMessage* message = fCurrentMessage;
    fCurrentMessage = nullptr;
    return message;
}

bool BLooper::IsMessageWaiting() const {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return !fQueue.empty() || fTaken.load(std::memory_order_relaxed) > 0;
}

bool BLooper::Stopping() const {
    int64 stopAt = fStopAt.load(std::memory_order_acquire);
    return stopAt >= 0 && fDequeued.load(std::memory_order_acquire) >= uint64(stopAt);
}

BLooper* BLooper::LooperForThread(thread_id thread) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    for (const BLooper* looper : registry()) {
        std::lock_guard<std::mutex> queueLock(looper->fQueueMutex);
        if (looper->fThreadId == thread && looper->fLoopRunning)
            return const_cast<BLooper*>(looper);
    }
    return nullptr;
}
