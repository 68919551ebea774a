#pragma once
/// BMessenger: an address of a handler in a looper (or of the looper itself) that messages can be
/// sent to from any thread, with or without waiting for a reply.
///
/// A messenger does not keep its target alive; every send checks that the looper still exists and
/// that the handler still belongs to it, so a stale messenger is simply invalid (B_BAD_PORT_ID).

#include <app/AppDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    /// An invalid messenger.
    BMessenger();
    /// Targets handler in its looper, or the looper's preferred handler when handler is NULL.
    /// B_BAD_VALUE when neither is given, B_MISMATCHED_VALUES when handler is not in looper,
    /// B_BAD_HANDLER when handler belongs to no looper.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
    /// Targets the running application (be_app) when its signature matches (case-insensitively);
    /// otherwise invalid (*result B_BAD_VALUE for a NULL signature, B_BAD_TEAM_ID else).
    explicit BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }

    /// True while the target looper exists (and the handler, when there is one, is still in it).
    bool IsValid() const;
    /// True when the target is the looper's preferred handler rather than a fixed one.
    bool IsTargetLocal() const { return true; }
    /// The target handler (NULL for the looper's preferred handler); *looper receives the looper.
    /// Both are NULL when the target is gone.
    BHandler* Target(BLooper** looper) const;
    /// Locks the target looper; false when it is gone.
    bool LockTarget() const;
    /// LockTarget with a time-out: B_OK, B_TIMED_OUT or B_BAD_PORT_ID.
    status_t LockTargetWithTimeout(bigtime_t timeout) const;
    team_id Team() const;

    /// Sends a message with only a code; no reply.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    /// Sends a copy of message; replies go to replyTo. timeout limits the wait for room in the
    /// target's queue (B_TIMED_OUT; B_WOULD_BLOCK for 0).
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    /// Sends a code and waits for the reply.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    /// Sends a copy of message and waits for the reply, which replaces *reply. B_TIMED_OUT when a
    /// time-out passes; a message deleted unanswered yields a reply whose what is B_NO_REPLY.
    /// Sending to the calling thread's own looper would wait forever: B_MESSAGE_TO_SELF.
    status_t SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

private:
    friend class BMessage;
    friend class BLooper;

    status_t Deliver(BMessage* copy, bigtime_t timeout) const;

    BHandler* fHandler = nullptr;
    BLooper* fLooper = nullptr;
};
