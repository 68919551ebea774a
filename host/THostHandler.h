#pragma once
/// The handler that input add-ons post to (their hostHandler). It runs on the host's looper thread
/// and only queues what arrives; the host's own thread takes the queue and talks to the add-ons, so
/// that every add-on operation is called from one thread.

#include <host/TPasswordSource.h>

#include <app/Handler.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

/// One message an add-on posted: kMsgAddEntry, kMsgArchiveFound or kMsgEntryFailed with its fields.
struct THostEvent {
    uint32 what = 0;
    std::string fileName;
    /// kMsgAddEntry's in-archive path; empty when the add-on sent none.
    std::string entryPath;
    /// kMsgEntryFailed's reason as text (the cause's wording and the details), which hosts show;
    /// empty when the add-on sent none.
    std::string reason;
    /// kMsgEntryFailed's cause (a TArchiveCause); kCauseUnknown from an add-on that sends none.
    int32 cause = 0;
    /// The charset an archive's names were read in, on its first kMsgAddEntry; else empty.
    std::string nameCharset;
    /// 903's translator: the one that lists the archive (kTranslatorField).
    std::string translator;
};

/// Queues the add-ons' kMsgAddEntry, kMsgArchiveFound and kMsgEntryFailed in arrival order, and
/// answers kMsgPasswordNeeded from its password source (with none when it has no source).
class THostHandler : public BHandler {
public:
    THostHandler();

    void MessageReceived(BMessage* message) override;

    /// Returns once every message posted to this handler before the call has been received: a
    /// marker message goes through the same queue, which the looper delivers in order, unless the
    /// looper is idle with nothing waiting.
    /// False when the handler belongs to no running looper.
    bool Sync();
    /// Takes the queued events, oldest first.
    std::vector<THostEvent> TakeEvents();
    /// Waits until an event is queued, at most `timeout` microseconds, then takes the queued events.
    std::vector<THostEvent> WaitForEvents(bigtime_t timeout);
    /// Where the answers to password questions come from from now on; null for none. Not owned.
    void SetPasswordSource(TPasswordSource* source) { fPasswords.store(source); }

private:
    /// What MessageReceived does, outside its catch.
    void Take(BMessage* message);
    void AnswerPassword(BMessage* message);

    std::atomic<TPasswordSource*> fPasswords{nullptr};
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<THostEvent> fEvents;
    int64 fMarkersSent = 0;
    int64 fMarkersSeen = 0;
};
