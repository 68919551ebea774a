/*
 * Passes requests between threads, oldest first, with one lock guarding the queue and a condition
 * variable waking a waiting poll.
 */
#include <host/desktop/TRequestQueue.h>

#include <chrono>

void TRequestQueue::Push(const TPlayerRequest& request) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fRequests.push_back(request);
    }
    // Notifies after the lock is released, so the woken thread needn't wait for it.
    fArrived.notify_one();
}

void TRequestQueue::Push(TPlayerCommand command) {
    TPlayerRequest request;
    request.command = command;
    Push(request);
}

void TRequestQueue::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fRequests.clear();
}

TPlayerCommand TRequestQueue::Poll(int timeoutMs) {
    // Takes the whole request off the queue; whatever it carries besides the command is lost.
    return PollRequest(timeoutMs).command;
}

TPlayerRequest TRequestQueue::PollRequest(int timeoutMs) {
    std::unique_lock<std::mutex> guard(fLock);
    if (timeoutMs > 0) {
        // The predicate catches requests pushed before the wait and ignores spurious wakeups; a
        // timeout of 0 or less never waits.
        fArrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !fRequests.empty(); });
    }
    if (fRequests.empty()) {
        return TPlayerRequest();
    }
    TPlayerRequest request = fRequests.front();
    fRequests.pop_front();
    return request;
}
