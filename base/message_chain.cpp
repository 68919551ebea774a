/*
 * Packs a message and a handler address into two fields of another message, then reads the pair
 * back to copy it on or to post it. The field names below tie the three functions together, so
 * writer and readers must keep using the same ones.
 */
#include <base/message_chain.h>

#include <app/Looper.h>
#include <support/Errors.h>

namespace vornak {

namespace {

const char kNextMsg[] = "NextMsg";
const char kNextMsgTgt[] = "NextMsgTgt";

} // namespace

bool add_next_msg(BMessage* carrier, const BMessage& followUp, const BHandler* handler) {
    carrier->AddMessage(kNextMsg, &followUp);
    carrier->AddPointer(kNextMsgTgt, handler);
    return true;
}

// Both lookups finish before the first write, so dest never gets a message without its handler.
// The fields are added, not replaced, so a follow-up already in dest stays first.
bool copy_next_msg(BMessage* dest, const BMessage& source) {
    BMessage followUp;
    if (source.FindMessage(kNextMsg, &followUp) != B_OK)
        return false;
    void* handler = nullptr;
    if (source.FindPointer(kNextMsgTgt, &handler) != B_OK)
        return false;
    dest->AddMessage(kNextMsg, &followUp);
    dest->AddPointer(kNextMsgTgt, handler);
    return true;
}

bool invoke_next_msg(const BMessage* carrier) {
    BMessage followUp;
    if (carrier->FindMessage(kNextMsg, &followUp) != B_OK)
        return false;
    void* target = nullptr;
    if (carrier->FindPointer(kNextMsgTgt, &target) != B_OK)
        return false;
    auto* handler = static_cast<BHandler*>(target);
    BLooper* looper = handler != nullptr ? handler->Looper() : nullptr;
    if (looper == nullptr)
        return false;
    looper->PostMessage(&followUp, handler, nullptr);
    return true;
}

} // namespace vornak
