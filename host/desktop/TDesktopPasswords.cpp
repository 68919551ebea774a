/*
 * Answers one question at a time, from the kept passwords if it can and otherwise from a dialog it
 * waits on. fAsking is held for the whole answer, while fLock covers only the moments fKept is
 * touched. Abandon sets a flag that the wait polls.
 */
#include <host/desktop/TDesktopPasswords.h>

#include <host/desktop/TPasswordDialog.h>

#include <app/AppDefs.h>
#include <app/Messenger.h>

TDesktopPasswords::TDesktopPasswords(const TPlayerTexts& texts) : fTexts(texts) {}

TDesktopPasswords::~TDesktopPasswords() {
    for (auto& [archive, password] : fKept)
        wipe_password(password);
}

void TDesktopPasswords::Abandon() {
    fAbandoned.store(true);
}

void TDesktopPasswords::Resume() {
    fAbandoned.store(false);
}

bool TDesktopPasswords::Answer(const TPasswordAsk& ask, std::vector<std::string>* passwords) {
    std::lock_guard<std::mutex> asking(fAsking);
    // Tested once the turn has come, so questions that queued behind an open dialog also end here.
    if (fAbandoned.load())
        return false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        auto kept = fKept.find(ask.archive);
        if (kept != fKept.end()) {
            // The one kept did not open it after all: the user is asked.
            if (ask.wrongBefore) {
                wipe_password(kept->second);
                fKept.erase(kept);
            } else {
                passwords->push_back(kept->second);
                return true;
            }
        }
    }
    auto reply = std::make_shared<TPasswordReply>();
    auto* dialog = new TPasswordDialog(fTexts, ask, reply);
    // Taken before Show, since a window deletes itself when it quits and the pointer may be stale
    // after the wait.
    const BMessenger messenger(dialog);
    dialog->Show();
    std::string password;
    const bool given = reply->Wait([this] { return fAbandoned.load(); }, &password);
    if (!reply->Answered()) {
        // Taken back: the dialog goes as its close box would make it.
        BMessage quit(B_QUIT_REQUESTED);
        messenger.SendMessage(&quit);
    }
    if (!given)
        return false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Kept before the add-on has tried it; a wrong one is removed when the question returns
        // with wrongBefore set.
        std::string& kept = fKept[ask.archive];
        wipe_password(kept);
        kept = password;
    }
    passwords->push_back(password);
    wipe_password(password);
    return true;
}
