#pragma once
/// TPasswordDialog: the window that asks for an archive's password. It names the archive, hides
/// what is typed, and tells its answer once, through TPasswordReply: the password (OK or Enter), or
/// none (Cancel, the close box, or the question taken back).

#include <host/TPasswordSource.h>

#include <interface/Window.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class BButton;
class BTextControl;
class TPlayerTexts;

/// The answer of one dialog, waited for on another thread. The password is wiped when it goes.
class TPasswordReply {
public:
    ~TPasswordReply();
    /// The first call counts; later ones change nothing.
    void Give(bool given, const std::string& password);
    /// Waits until the answer is there or `abandoned` says to stop waiting (asked every 100 ms).
    /// False when no password was given.
    template <class Abandoned> bool Wait(Abandoned abandoned, std::string* password);
    bool Answered() const;

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    bool fAnswered = false;
    bool fGiven = false;
    std::string fPassword;
};

class TPasswordDialog : public BWindow {
public:
    /// Messages of the dialog's buttons.
    static constexpr uint32 kMsgOk = 'pwok';
    static constexpr uint32 kMsgCancel = 'pwno';

    /// A dialog for `ask`, in the language of `texts` (which outlive it), telling `reply`. Show it;
    /// it quits itself once answered.
    TPasswordDialog(const TPlayerTexts& texts, const TPasswordAsk& ask,
                    std::shared_ptr<TPasswordReply> reply);
    ~TPasswordDialog() override;

    void MessageReceived(BMessage* message) override;
    /// The close box is Cancel.
    bool QuitRequested() override;

private:
    std::shared_ptr<TPasswordReply> fReply;
    BTextControl* fField;
};

template <class Abandoned> bool TPasswordReply::Wait(Abandoned abandoned, std::string* password) {
    std::unique_lock<std::mutex> lock(fLock);
    while (!fAnswered) {
        if (abandoned())
            return false;
        fChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (fGiven)
        *password = fPassword;
    return fGiven;
}
