/*
 * Tries an entry with the password remembered for its archive, then alternates between asking the
 * host and trying its answer until the entry is out, fails for another reason, or may not be asked
 * about again. The per-archive state sits in a map under one lock, which is released during
 * attempts and while the host is waited for, so the state is looked up anew afterwards.
 */
#include <plugin/TArchivePasswords.h>

#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_protocol.h>

#include <app/Handler.h>
#include <app/Message.h>
#include <app/Messenger.h>

#include <algorithm>

namespace {

bool needs_password(const TArchiveFailure& failure) {
    return failure.cause == kCauseEncrypted || failure.cause == kCauseWrongPassword;
}

} // namespace

TArchivePasswords::~TArchivePasswords() {
    Clear();
}

// Overwrites the characters first, because clear() by itself just sets the length to zero.
void TArchivePasswords::Wipe(std::string* text) {
    std::fill(text->begin(), text->end(), '\0');
    text->clear();
}

void TArchivePasswords::Wipe(std::vector<std::string>* texts) {
    for (std::string& text : *texts)
        Wipe(&text);
    texts->clear();
}

// The wrong-answer counts and given-up marks go too, so the host may be asked again about an
// archive it gave no password for.
void TArchivePasswords::Clear() {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto& [archive, state] : fArchives)
        Wipe(&state.password);
    fArchives.clear();
}

bool TArchivePasswords::Ask(BHandler* host, const std::string& archive, int32 attempt, bool wrongBefore,
                            std::vector<std::string>* answer) {
    if (host == nullptr || host->Looper() == nullptr)
        return false;
    BMessage ask(kMsgPasswordNeeded);
    ask.AddString(kFileNameField, archive.c_str());
    ask.AddInt32(kAttemptField, attempt);
    if (wrongBefore)
        ask.AddString(kReasonField, kReasonWrongPassword);
    BMessage reply;
    // A host that does not know the message lets it go unanswered, and the reply says so at once.
    if (BMessenger(host).SendMessage(&ask, &reply, B_INFINITE_TIMEOUT, kAnswerTimeout) != B_OK ||
        reply.what != kMsgPasswordReply)
        return false;
    const char* password = nullptr;
    // Empty strings are skipped, so a reply holding nothing else counts as no answer.
    for (int32 i = 0; reply.FindString(kPasswordField, i, &password) == B_OK; i++) {
        if (password != nullptr && *password != '\0')
            answer->emplace_back(password);
    }
    reply.MakeEmpty();
    return !answer->empty();
}

status_t TArchivePasswords::Extract(const std::string& archive, BHandler* host, const TAttempt& attempt,
                                    TArchiveFailure* failure) {
    std::string password;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto found = fArchives.find(archive);
        if (found != fArchives.end()) {
            password = found->second.password;
            // The remembered password still gets its one try below; just the asking is ruled out.
            refused = found->second.wrong >= kMaxWrongAnswers;
        }
    }
    status_t status = attempt(password.empty() ? nullptr : password.c_str(), failure);
    while (status != B_OK && needs_password(*failure) && !refused) {
        int32 asked = 0;
        bool wrongBefore = false;
        {
            std::lock_guard<std::mutex> lock(fLock);
            TArchiveState& state = fArchives[archive];
            // A remembered password that fails counts as well, a first try without one does not.
            // With none remembered, three wrong answers take the count to 1, 2, 3, and the loop
            // ends before a fourth question.
            if (failure->cause == kCauseWrongPassword && !password.empty()) {
                wrongBefore = true;
                if (++state.wrong >= kMaxWrongAnswers) {
                    refused = true;
                    break;
                }
            }
            if (state.givenUp)
                break;
            asked = ++state.asked;
        }
        Wipe(&password);
        std::vector<std::string> answer;
        if (!Ask(host, archive, asked, wrongBefore, &answer)) {
            std::lock_guard<std::mutex> lock(fLock);
            // Clear may have erased the entry during the wait; operator[] then creates it again.
            fArchives[archive].givenUp = true;
            break;
        }
        // One answer may hold several passwords (a host's list of them): the first that works counts.
        for (std::string& candidate : answer) {
            password = candidate;
            status = attempt(password.c_str(), failure);
            // Another cause, such as a full disk, would not be cured by the next password.
            if (status == B_OK || failure->cause != kCauseWrongPassword)
                break;
        }
        Wipe(&answer);
        if (status == B_OK) {
            std::lock_guard<std::mutex> lock(fLock);
            TArchiveState& state = fArchives[archive];
            Wipe(&state.password);
            state.password = password;
            state.wrong = 0;
        }
    }
    Wipe(&password);
    // An attempt made without a password may have reported kCauseEncrypted; once the wrong answers
    // are used up, the caller gets kCauseWrongPassword instead.
    if (status != B_OK && refused && needs_password(*failure))
        *failure = TArchiveFailure(kCauseWrongPassword);
    return status;
}
