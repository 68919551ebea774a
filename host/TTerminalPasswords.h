#pragma once
/// TTerminalPasswords: kestrune-play's answers to password questions: the passwords of a password
/// file first, then what the user types on the terminal, unseen.

#include <host/TPasswordSource.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// The first ask for an archive is answered with every password of the file (--password-file), in
/// its order; a later ask, or the first when there is no file, prompts on the terminal without echo
/// when the input is one. An empty line, the end of input or a stop gives none. Passwords stay in
/// memory and are wiped when the object goes.
class TTerminalPasswords : public TPasswordSource {
public:
    /// Prompts on fd when it is a terminal (the prompt goes to promptFd); stopped ends a prompt
    /// early (a stop signal).
    TTerminalPasswords(int fd, int promptFd, std::function<bool()> stopped);
    ~TTerminalPasswords() override;
    TTerminalPasswords(const TTerminalPasswords&) = delete;
    TTerminalPasswords& operator=(const TTerminalPasswords&) = delete;

    /// Reads the passwords of path, one per line (a final newline and a CR before it are not part of
    /// a password; empty lines are skipped). Refused, with *error saying why, when group or others may
    /// read the file or it cannot be read.
    bool LoadFile(const std::string& path, std::string* error);

    bool Answer(const TPasswordAsk& ask, std::vector<std::string>* passwords) override;

private:
    /// Asks for one password on the terminal; false for none.
    bool Prompt(const TPasswordAsk& ask, std::string* password);

    int fFd;
    int fPromptFd;
    std::function<bool()> fStopped;
    std::mutex fLock;
    std::vector<std::string> fFilePasswords;
};
