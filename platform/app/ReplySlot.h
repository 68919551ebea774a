#pragma once
/// The meeting point of a synchronous sender and the message it waits on: the message (wherever it
/// is) answers at most once, the sender takes the answer or gives up after its time-out. Shared
/// by both, so either may go first. Internal to the Application Kit.

#include <app/Message.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

struct BMessage::ReplySlot {
    /// Hands reply (taken over; NULL: a B_NO_REPLY message) to the sender. B_DUPLICATE_REPLY when
    /// the slot was answered already, B_BAD_REPLY when the sender gave up.
    status_t Answer(BMessage* reply) {
        std::unique_ptr<BMessage> owned(reply);
        std::lock_guard<std::mutex> lock(fMutex);
        if (fAnswered)
            return B_DUPLICATE_REPLY;
        if (fAbandoned)
            return B_BAD_REPLY;
        if (!owned)
            owned = std::make_unique<BMessage>(B_NO_REPLY);
        fAnswer = std::move(owned);
        fAnswered = true;
        fCondition.notify_all();
        return B_OK;
    }

    /// True while the sender still waits and nobody has answered.
    bool IsWaiting() {
        std::lock_guard<std::mutex> lock(fMutex);
        return !fAnswered && !fAbandoned;
    }

    /// Waits up to timeout microseconds for the answer and takes it; B_TIMED_OUT (the slot is then
    /// abandoned) when none came.
    status_t Wait(bigtime_t timeout, std::unique_ptr<BMessage>* answer) {
        std::unique_lock<std::mutex> lock(fMutex);
        auto ready = [this] { return fAnswered; };
        if (timeout >= B_INFINITE_TIMEOUT) {
            fCondition.wait(lock, ready);
        } else if (!fCondition.wait_for(lock, std::chrono::microseconds(timeout < 0 ? 0 : timeout), ready)) {
            fAbandoned = true;
            return B_TIMED_OUT;
        }
        *answer = std::move(fAnswer);
        return B_OK;
    }

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    std::unique_ptr<BMessage> fAnswer;
    bool fAnswered = false;
    bool fAbandoned = false;
};
