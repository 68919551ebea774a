/*
 * Implements the handler's place in a message chain and its tie to a looper. An unhandled message
 * travels from one next handler to the following one, and the last in the chain replies if the
 * sender waits. Locking goes through the looper the handler belongs to at that moment.
 */
#include <app/Handler.h>

#include <app/Looper.h>
#include <app/Message.h>

BHandler::BHandler(const char* name) {
    SetName(name);
}

BHandler::~BHandler() {
    // A looper deletes itself; only a plain handler leaves its looper here.
    if (fLooper != nullptr && fLooper != this)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message) {
    if (fNextHandler != nullptr && fNextHandler != this) {
        fNextHandler->MessageReceived(message);
        return;
    }
    if (message != nullptr && message->IsSourceWaiting())
        message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BLooper* BHandler::Looper() const {
    return fLooper;
}

void BHandler::SetName(const char* name) {
    // Kept apart from the text so that Name() returns null after SetName(nullptr) but "" after
    // SetName("").
    fHasName = name != nullptr;
    fName = name ? name : "";
}

const char* BHandler::Name() const {
    return fHasName ? fName.c_str() : nullptr;
}

void BHandler::SetNextHandler(BHandler* handler) {
    fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const {
    return fNextHandler;
}

bool BHandler::LockLooper() {
    BLooper* looper = fLooper;
    if (looper == nullptr || !looper->Lock())
        return false;
    // The handler may have moved while the lock was awaited.
    if (fLooper != looper) {
        looper->Unlock();
        return false;
    }
    return true;
}

void BHandler::UnlockLooper() {
    if (fLooper != nullptr)
        fLooper->Unlock();
}
