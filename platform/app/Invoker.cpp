/*
 * Pairs one owned message with a messenger for the target and an unowned reply handler; Invoke
 * reads all three at call time, so they can be set in any order beforehand.
 */
#include <app/Invoker.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Message.h>

BInvoker::BInvoker() {}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper) : fMessage(message) {
    // Called from a constructor, this runs BInvoker's own SetTarget, not a subclass override.
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker() {
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message) {
    // Setting the message already held must not delete it, or fMessage would dangle.
    if (message != fMessage)
        delete fMessage;
    fMessage = message;
    return B_OK;
}

uint32 BInvoker::Command() const {
    return fMessage != nullptr ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    status_t status = B_OK;
    // The old target is replaced even when status reports an error.
    fMessenger = BMessenger(handler, looper, &status);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    fMessenger = messenger;
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const {
    return fMessenger.Target(looper);
}

status_t BInvoker::SetHandlerForReply(BHandler* handler) {
    fReplyTo = handler;
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) {
    // A message passed in serves this call only; fMessage stays unchanged.
    if (message == nullptr)
        message = fMessage;
    if (message == nullptr)
        return B_BAD_VALUE;
    return fMessenger.SendMessage(message, fReplyTo);
}
