#pragma once
/// BInvoker: an object that sends its message to a target when invoked (controls are invokers).

#include <app/Messenger.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
    /// No message, no target.
    BInvoker();
    /// Takes over `message` (may be null); the target is `handler` in `looper` as for BMessenger.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    /// Takes over `message`; the target is `target`.
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    /// Replaces (and deletes) the message; the invoker owns `message`.
    virtual status_t SetMessage(BMessage* message);
    /// The invoker's own message, or null.
    BMessage* Message() const { return fMessage; }
    /// The message's command, 0 without a message.
    uint32 Command() const;

    /// Targets `handler` in `looper` (see BMessenger); the status of that messenger.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    /// Always true: every target is in this process.
    bool IsTargetLocal() const { return true; }
    /// The target handler (null for a looper's preferred handler); *looper receives the looper.
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return fMessenger; }

    /// Where replies to invoked messages go (null: nowhere).
    virtual status_t SetHandlerForReply(BHandler* handler);
    BHandler* HandlerForReply() const { return fReplyTo; }

    /// Sends a copy of `message`, or of the invoker's own message when null, to the target.
    /// B_BAD_VALUE when there is no message to send, else the send's status (B_BAD_PORT_ID for a
    /// target that does not exist).
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    BMessage* fMessage = nullptr;
    BMessenger fMessenger;
    BHandler* fReplyTo = nullptr;
};
