#pragma once
/// A failure as the add-on and the translators hand it on, {cause, detail}, and its two wire forms: the
/// kMsgEntryFailed message a host reads (kReasonField and kCauseField) and the ioExtension fields a
/// translator fills (kArchiveErrorField and kArchiveCauseField). Header only, so that a host needs no
/// library of ours to read it.

#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_protocol.h>

#include <app/Message.h>

#include <string>
#include <utility>

/// Why something failed: the cause, and the words that only this case has (a size, a path, a
/// library's own message); either may be empty.
struct TArchiveFailure {
    TArchiveCause cause = kCauseUnknown;
    std::string detail;

    TArchiveFailure() = default;
    TArchiveFailure(TArchiveCause cause, std::string detail = std::string())
        : cause(cause), detail(std::move(detail)) {}

    /// Whether anything was recorded.
    bool IsSet() const { return cause != kCauseUnknown || !detail.empty(); }
    /// The text hosts show: the cause's wording, then ": " and the detail when there is one; the detail
    /// alone when the cause is unknown.
    std::string Text() const {
        const std::string wording = failure_wording(cause);
        if (wording.empty())
            return detail;
        return detail.empty() ? wording : wording + ": " + detail;
    }
};

/// Puts `failure` into `message` as the text field `textField` and the int32 field `causeField`,
/// replacing what was there.
inline void write_failure(BMessage* message, const char* textField, const char* causeField,
                          const TArchiveFailure& failure) {
    message->RemoveName(textField);
    message->RemoveName(causeField);
    message->AddString(textField, failure.Text().c_str());
    message->AddInt32(causeField, int32(failure.cause));
}

/// Reads what write_failure put; false (and *failure untouched) when `message` has neither field. A
/// message without the cause (an older sender) gives kCauseUnknown and its whole text as the detail.
inline bool read_failure(const BMessage& message, const char* textField, const char* causeField,
                         TArchiveFailure* failure) {
    const char* text = nullptr;
    int32 cause = kCauseUnknown;
    const bool hasText = message.FindString(textField, &text) == B_OK && text != nullptr;
    const bool hasCause = message.FindInt32(causeField, &cause) == B_OK;
    if (!hasText && !hasCause)
        return false;
    TArchiveFailure read;
    std::string whole = hasText ? text : "";
    // A number this build does not know keeps its text whole, as from an older sender.
    const std::string wording = failure_wording(cause);
    if (!wording.empty()) {
        read.cause = TArchiveCause(cause);
        if (whole == wording)
            whole.clear();
        else if (whole.compare(0, wording.size() + 2, wording + ": ") == 0)
            whole.erase(0, wording.size() + 2);
    }
    read.detail = std::move(whole);
    *failure = std::move(read);
    return true;
}

/// The failure a kMsgEntryFailed message tells of; false when it tells none.
inline bool read_entry_failure(const BMessage& message, TArchiveFailure* failure) {
    return read_failure(message, kReasonField, kCauseField, failure);
}
