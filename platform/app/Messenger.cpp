/*
 * Addresses a looper in this process, and optionally one handler in it, and sends it copies of
 * messages. Sending ends in Deliver, which marks the copy with its target and passes it to
 * BLooper. A synchronous send also attaches a shared reply slot to the copy and waits on it for
 * the answer. Validity is asked of BLooper at each use, as a target can go away after
 * construction.
 */
#include <app/Messenger.h>

#include <app/Application.h>
#include <app/Looper.h>
#include <app/Message.h>
#include <app/ReplySlot.h>

#include <strings.h>
#include <unistd.h>

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    status_t status = B_OK;
    if (handler != nullptr) {
        // The handler's own looper is what gets stored; a looper passed along only has to agree
        // with it. The members are set only in the successful branches.
        BLooper* owner = handler->Looper();
        if (owner == nullptr)
            status = B_BAD_HANDLER;
        else if (looper != nullptr && looper != owner)
            status = B_MISMATCHED_VALUES;
        else {
            fHandler = const_cast<BHandler*>(handler);
            fLooper = owner;
        }
    } else if (looper != nullptr) {
        fLooper = const_cast<BLooper*>(looper);
    } else {
        status = B_BAD_VALUE;
    }
    if (result != nullptr)
        *result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result) {
    status_t status = B_OK;
    // Only this process's own application can match, with case ignored in the signature. A
    // negative team skips the process check. No handler is set, so messages go to the preferred
    // target.
    if (signature == nullptr)
        status = B_BAD_VALUE;
    else if (be_app == nullptr || strcasecmp(signature, be_app->Signature()) != 0 ||
             (team >= 0 && team != team_id(getpid())))
        status = B_BAD_TEAM_ID;
    else
        fLooper = be_app;
    if (result != nullptr)
        *result = status;
}

bool BMessenger::operator==(const BMessenger& other) const {
    return fHandler == other.fHandler && fLooper == other.fLooper;
}

bool BMessenger::IsValid() const {
    return BLooper::IsValidTarget(fLooper, fHandler);
}

BHandler* BMessenger::Target(BLooper** looper) const {
    // One validity check serves both results, so they agree. A null handler with a non-null
    // *looper means the preferred target, not an invalid messenger.
    bool valid = IsValid();
    if (looper != nullptr)
        *looper = valid ? fLooper : nullptr;
    return valid ? fHandler : nullptr;
}

bool BMessenger::LockTarget() const {
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
    if (!IsValid())
        return B_BAD_PORT_ID;
    status_t status = fLooper->LockWithTimeout(timeout);
    return status == B_BAD_VALUE ? B_BAD_PORT_ID : status;
}

team_id BMessenger::Team() const {
    return IsValid() ? team_id(getpid()) : -1;
}

// Callers pass a heap copy and do not touch it afterwards, whatever status comes back.
status_t BMessenger::Deliver(BMessage* copy, bigtime_t timeout) const {
    copy->fTarget = fHandler;
    copy->fUsePreferredTarget = fHandler == nullptr;
    return BLooper::Deliver(fLooper, copy, timeout);
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    // The copy lets the caller's message go out of scope at once, which the command overload
    // relies on with its local one.
    BMessage* copy = new BMessage(*message);
    if (replyTo != nullptr) {
        copy->fReplyHandler = replyTo;
        copy->fReplyLooper = replyTo->Looper();
    }
    return Deliver(copy, timeout);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const {
    BMessage message(command);
    return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const {
    if (message == nullptr || reply == nullptr)
        return B_BAD_VALUE;
    // Must precede the IsLoopThread call, which goes through fLooper.
    if (!IsValid())
        return B_BAD_PORT_ID;
    // The looper's own thread would wait for a reply that only it could produce.
    if (fLooper->IsLoopThread())
        return B_MESSAGE_TO_SELF;
    // Shared ownership keeps the slot alive for the message if the wait below times out and this
    // function returns first.
    auto slot = std::make_shared<BMessage::ReplySlot>();
    BMessage* copy = new BMessage(*message);
    copy->fReplySlot = slot;
    status_t status = Deliver(copy, deliveryTimeout);
    if (status != B_OK)
        return status;
    std::unique_ptr<BMessage> answer;
    status = slot->Wait(replyTimeout, &answer);
    if (status != B_OK)
        return status;
    *reply = *answer;
    // The reply state is set after the delivery state is cleared, with the reply target taken from
    // answer. On any earlier return *reply is unchanged.
    reply->ClearDelivery();
    reply->fIsReply = true;
    reply->fReplyHandler = answer->fReplyHandler;
    reply->fReplyLooper = answer->fReplyLooper;
    return B_OK;
}
