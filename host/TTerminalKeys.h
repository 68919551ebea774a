#pragma once
/// The player's keys on a terminal: raw input while it lives, the terminal's mode restored after.

#include <host/TPlayerControl.h>

#include <mutex>
#include <string>

/// Reads keys from a terminal without echo or line buffering. The mode is restored by the
/// destructor and, for a signal that ends the program, by restore_terminal_mode().
class TTerminalKeys : public TPlayerControl {
public:
    /// Takes fd into raw mode when it is a terminal; otherwise Poll never answers.
    explicit TTerminalKeys(int fd);
    ~TTerminalKeys() override;
    TTerminalKeys(const TTerminalKeys&) = delete;
    TTerminalKeys& operator=(const TTerminalKeys&) = delete;

    TPlayerCommand Poll(int timeoutMs) override;

    /// The command at the start of bytes, and how many bytes it takes (0 while an escape sequence
    /// is still incomplete); unknown keys give kNone with their length.
    static TPlayerCommand Parse(const std::string& bytes, size_t& used);
    /// The keys as --help lists them, from the same table Parse reads.
    static std::string Help();

private:
    int fFd;
    bool fActive = false;
    std::string fPending;
};

/// Held while something else reads the terminal (a password prompt): the keys are not read then.
std::mutex& terminal_input_lock();

/// Puts the terminal that a TTerminalKeys made raw back into its mode; safe in a signal handler.
void restore_terminal_mode();
/// Makes that terminal raw again (after SIGCONT: a stopped job got the terminal back in its own
/// mode); does nothing when no TTerminalKeys holds it. Safe in a signal handler.
void reenter_raw_mode();
