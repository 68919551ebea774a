#pragma once
/// The default alert backend: prints the alert to standard error and, when standard input is a
/// terminal, reads the chosen button from it.

#include <interface/AlertBackend.h>

#include <mutex>

/// Prints the title, the text and the buttons with their shortcut keys. With a terminal on the input
/// it asks for a button (its number, its shortcut key or its label; an empty line picks the last
/// button, the platform's default button; end of input picks the escape button). Without a terminal
/// it answers at once with the escape button, or button 0, and says so on the output, so an alert is
/// never lost and never waits for a user who is not there.
///
/// Only a terminal on the input itself counts, not /dev/tty: a program whose input is redirected
/// (a script, a test run) must never stop and wait for a key.
class TerminalAlertBackend : public AlertBackend {
public:
    /// Reads from standard input, writes to standard error.
    TerminalAlertBackend();
    /// Reads from `inputFd`, writes to `outputFd` (neither is closed).
    TerminalAlertBackend(int inputFd, int outputFd);

    int32 Show(const AlertRequest& request) override;

private:
    int fInput;
    int fOutput;
    // Alerts of several threads are shown one after the other, never interleaved.
    std::mutex fLock;
};
