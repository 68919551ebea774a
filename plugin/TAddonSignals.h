#pragma once
/// The counters the add-on's threads share: the pending count, which tells admission from extraction,
/// and the stop signals, which end a running extraction and the listing threads.
///
/// Who changes what, from which thread:
/// - listing threads: AddPending, once before each entry path they post; they read Closing.
/// - the host's thread: TakePending (admission); Ticket and Stopped in an extraction.
/// - any thread of the host: RequestStop (AbortPlaying).
/// - Cleanup: BeginCleanup and EndCleanup around the removal, so that an extraction that starts
///   meanwhile stops at once.
/// - the destructor: Close, once; nothing clears it.
/// Every member is atomic and no operation waits. All inline: hosts and tests that reach the object
/// through the image it came from link nothing of the image.

#include <support/SupportDefs.h>

#include <atomic>

class TAddonSignals {
public:
    /// One more posted entry path awaits its admitting call.
    void AddPending() { fPending.fetch_add(1); }
    /// Takes one pending count when there is one: the test and the decrement are one atomic step, so
    /// that two overlapping calls cannot both take the last count.
    bool TakePending() {
        int32 current = fPending.load();
        while (current > 0) {
            if (fPending.compare_exchange_weak(current, current - 1))
                return true;
        }
        return false;
    }
    /// The posted entry paths whose admitting call has not come yet.
    int32 Pending() const { return fPending.load(); }

    /// Stops the extraction running now, if any.
    void RequestStop() { fStopRequests.fetch_add(1); }
    /// Stops everything for good: listing threads end before their next post, extractions stop.
    void Close() {
        fClosing.store(true);
        RequestStop();
    }
    /// Whether Close was called.
    bool Closing() const { return fClosing.load(); }
    /// A clean-up starts: extractions stop, and those that start before EndCleanup stop at once.
    void BeginCleanup() {
        fCleanups.fetch_add(1);
        RequestStop();
    }
    void EndCleanup() { fCleanups.fetch_sub(1); }

    /// Taken by an extraction before it waits for its turn; Stopped(ticket) is true once any stop
    /// came after it, or while a clean-up runs.
    uint32 Ticket() const { return fStopRequests.load(); }
    bool Stopped(uint32 ticket) const { return fCleanups.load() > 0 || fStopRequests.load() != ticket; }

private:
    std::atomic<int32> fPending{0};
    std::atomic<uint32> fStopRequests{0};
    std::atomic<int32> fCleanups{0};
    std::atomic<bool> fClosing{false};
};
