#pragma once
// A looper that keeps a copy of every message it gets, for tests that check what was sent.

#include <app/Looper.h>
#include <app/Message.h>
#include <app/Messenger.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

class RecordingLooper : public BLooper {
public:
    RecordingLooper() : BLooper("recorder") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> guard(fLock);
        fMessages.push_back(*message);
        fArrived.notify_all();
    }

    /// Waits (at most five seconds, so a fault fails instead of hanging) until `count` messages came.
    std::vector<BMessage> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(fLock);
        fArrived.wait_for(lock, std::chrono::seconds(5), [&] { return fMessages.size() >= count; });
        return fMessages;
    }

    /// Waits until everything posted before this call has been handled, then returns the messages.
    std::vector<BMessage> Settle() {
        BMessage reply;
        BMessenger(this).SendMessage('sync', &reply);
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<BMessage> result;
        for (const BMessage& message : fMessages) {
            if (message.what != 'sync')
                result.push_back(message);
        }
        return result;
    }

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<BMessage> fMessages;
};
