#include <host/THostHandler.h>

#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_failure.h>
#include <plugin/api/archive_protocol.h>

#include <app/Looper.h>
#include <app/Message.h>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {
// Private to the host: marks the point up to which Sync waits.
constexpr uint32 kMsgSyncMarker = 'KSyn';
// Events after which a waiting host's thread is woken even while more messages are queued.
constexpr size_t kWakeEvery = 256;
} // namespace

THostHandler::THostHandler() : BHandler("kestrune-play host") {}

void THostHandler::MessageReceived(BMessage* message) {
    // The looper's thread is the edge: a message that cannot be taken in (memory ran out) is
    // dropped, and the host goes on without it rather than the process ending.
    try {
        Take(message);
    } catch (const std::exception&) {
    }
}

void THostHandler::Take(BMessage* message) {
    switch (message->what) {
    case kMsgAddEntry:
    case kMsgArchiveFound:
    case kMsgEntryFailed: {
        THostEvent event;
        event.what = message->what;
        auto take = [message](const char* field, std::string& into) {
            const char* text = nullptr;
            if (message->FindString(field, &text) == B_OK && text != nullptr) {
                into = text;
            }
        };
        take(kFileNameField, event.fileName);
        take(kEntryPathField, event.entryPath);
        take(kReasonField, event.reason);
        // The cause as the contract reads it: kCauseUnknown from an add-on that sends none.
        TArchiveFailure failure;
        if (message->what == kMsgEntryFailed && read_entry_failure(*message, &failure)) {
            event.cause = failure.cause;
        }
        take(kNameCharsetField, event.nameCharset);
        take(kTranslatorField, event.translator);
        // The host's thread admits entries while a listing goes on. It is woken once the looper has
        // handled what is queued (or every kWakeEvery events of a long run), not once per entry.
        const bool more = Looper() != nullptr && Looper()->IsMessageWaiting();
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.push_back(std::move(event));
        if (!more || fEvents.size() % kWakeEvery == 0) {
            fChanged.notify_all();
        }
        break;
    }
    case kMsgPasswordNeeded:
        AnswerPassword(message);
        break;
    case kMsgSyncMarker: {
        std::lock_guard<std::mutex> lock(fLock);
        fMarkersSeen++;
        fChanged.notify_all();
        break;
    }
    default:
        BHandler::MessageReceived(message);
        break;
    }
    // Events left unannounced behind a message of another kind are announced now.
    if (message->what != kMsgAddEntry && message->what != kMsgArchiveFound &&
        message->what != kMsgEntryFailed) {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fEvents.empty()) {
            fChanged.notify_all();
        }
    }
}

void THostHandler::AnswerPassword(BMessage* message) {
    TPasswordAsk ask;
    const char* archive = nullptr;
    if (message->FindString(kFileNameField, &archive) == B_OK && archive != nullptr) {
        ask.archive = archive;
    }
    message->FindInt32(kAttemptField, &ask.attempt);
    const char* reason = nullptr;
    ask.wrongBefore = message->FindString(kReasonField, &reason) == B_OK && reason != nullptr &&
                      std::string(reason) == kReasonWrongPassword;
    BMessage reply(kMsgPasswordReply);
    std::vector<std::string> passwords;
    TPasswordSource* source = fPasswords.load();
    if (source != nullptr && source->Answer(ask, &passwords)) {
        for (std::string& password : passwords) {
            reply.AddString(kPasswordField, password.c_str());
            wipe_password(password);
        }
    }
    message->SendReply(&reply);
    reply.MakeEmpty();
}

bool THostHandler::Sync() {
    BLooper* looper = Looper();
    if (looper == nullptr) {
        return false;
    }
    // Nothing waiting while the looper's lock is held: nothing is being handled either, so every
    // message posted before this call has been handled, and the round trip (two thread switches per
    // extracted entry) is saved.
    if (looper->Lock()) {
        const bool idle = !looper->IsMessageWaiting();
        looper->Unlock();
        if (idle) {
            return true;
        }
    }
    int64 marker;
    {
        std::lock_guard<std::mutex> lock(fLock);
        marker = ++fMarkersSent;
    }
    BMessage message(kMsgSyncMarker);
    if (looper->PostMessage(&message, this) != B_OK) {
        return false;
    }
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [&] { return fMarkersSeen >= marker; });
    return true;
}

std::vector<THostEvent> THostHandler::TakeEvents() {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<THostEvent> taken;
    taken.swap(fEvents);
    return taken;
}

std::vector<THostEvent> THostHandler::WaitForEvents(bigtime_t timeout) {
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait_for(lock, std::chrono::microseconds(timeout), [&] { return !fEvents.empty(); });
    std::vector<THostEvent> taken;
    taken.swap(fEvents);
    return taken;
}
