#pragma once
/// The window's requests to the player core (its buttons and sliders), queued on the window's
/// thread and taken by the playing thread through the same TPlayerControl the terminal keys serve.

#include <host/TPlayerControl.h>

#include <condition_variable>
#include <deque>
#include <mutex>

class TRequestQueue : public TPlayerControl {
public:
    void Push(const TPlayerRequest& request);
    void Push(TPlayerCommand command);
    /// Drops what was not taken (requests meant for a playing that has ended).
    void Clear();

    TPlayerCommand Poll(int timeoutMs) override;
    TPlayerRequest PollRequest(int timeoutMs) override;

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::deque<TPlayerRequest> fRequests;
};
