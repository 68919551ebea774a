#pragma once
/// TDesktopPasswords: kestrune-player's answers to password questions, from a dialog on the desktop
/// (TPasswordDialog). The password given for an archive is kept, in memory only, for the rest of the
/// run: asked about that archive again (by an add-on that started afresh) it is tried first, without
/// a dialog, until the add-on says it was wrong. Cancel gives no password; the add-on then asks no
/// more for that archive.

#include <host/TPasswordSource.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class TPlayerTexts;

class TDesktopPasswords : public TPasswordSource {
public:
    /// The dialogs speak the language of `texts`, which outlive this.
    explicit TDesktopPasswords(const TPlayerTexts& texts);
    /// Wipes the passwords kept.
    ~TDesktopPasswords() override;
    TDesktopPasswords(const TDesktopPasswords&) = delete;
    TDesktopPasswords& operator=(const TDesktopPasswords&) = delete;

    /// On the host's looper thread: shows a dialog and waits for it, without holding any window.
    bool Answer(const TPasswordAsk& ask, std::vector<std::string>* passwords) override;

    /// From any thread: the dialog showing closes unanswered, and every question until Resume is
    /// answered with none at once (playing is being stopped, and the thread that asked must end).
    void Abandon();
    void Resume();

private:
    const TPlayerTexts& fTexts;
    std::atomic<bool> fAbandoned{false};
    /// One dialog at a time: questions about other archives wait their turn.
    std::mutex fAsking;
    std::mutex fLock;
    std::map<std::string, std::string> fKept;
};
