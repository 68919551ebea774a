#include <host/TTerminalKeys.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The mode to restore, kept where a signal handler can reach it without locks.
struct termios gSavedMode;
// The raw mode itself, taken again after the job was stopped and continued.
struct termios gRawMode;
volatile sig_atomic_t gSavedFd = -1;

} // namespace

void restore_terminal_mode() {
    const int fd = gSavedFd;
    if (fd >= 0) {
        // tcsetattr is async-signal-safe.
        tcsetattr(fd, TCSANOW, &gSavedMode);
    }
}

void reenter_raw_mode() {
    const int fd = gSavedFd;
    // Continued in the background (bg), the terminal belongs to another job: changing its mode
    // would only stop this one again (SIGTTOU).
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) {
        tcsetattr(fd, TCSANOW, &gRawMode);
    }
}

TTerminalKeys::TTerminalKeys(int fd) : fFd(fd) {
    if (!isatty(fd) || gSavedFd >= 0) {
        return;
    }
    struct termios mode;
    if (tcgetattr(fd, &mode) != 0) {
        return;
    }
    gSavedMode = mode;
    gSavedFd = fd;
    // Keys arrive one by one and unseen; Ctrl-C still raises SIGINT.
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    gRawMode = mode;
    if (tcsetattr(fd, TCSANOW, &mode) != 0) {
        gSavedFd = -1;
        return;
    }
    fActive = true;
}

TTerminalKeys::~TTerminalKeys() {
    if (fActive) {
        restore_terminal_mode();
        gSavedFd = -1;
    }
}

TPlayerCommand TTerminalKeys::Parse(const std::string& bytes, size_t& used) {
    used = 0;
    if (bytes.empty()) {
        return TPlayerCommand::kNone;
    }
    if (bytes[0] == '\x1b') {
        // Arrow keys: ESC [ A..D, or ESC O A..D in application mode.
        if (bytes.size() < 3) {
            return TPlayerCommand::kNone;
        }
        used = 3;
        if (bytes[1] != '[' && bytes[1] != 'O') {
            used = 1;
            return TPlayerCommand::kNone;
        }
        switch (bytes[2]) {
        case 'A':
            return TPlayerCommand::kForward60;
        case 'B':
            return TPlayerCommand::kBack60;
        case 'C':
            return TPlayerCommand::kForward10;
        case 'D':
            return TPlayerCommand::kBack10;
        default:
            return TPlayerCommand::kNone;
        }
    }
    used = 1;
    switch (bytes[0]) {
    case ' ':
    case 'p':
        return TPlayerCommand::kPause;
    case 'n':
    case '>':
        return TPlayerCommand::kNext;
    case 'b':
    case '<':
        return TPlayerCommand::kPrevious;
    case '9':
        return TPlayerCommand::kVolumeDown;
    case '0':
        return TPlayerCommand::kVolumeUp;
    case 'q':
        return TPlayerCommand::kQuit;
    default:
        return TPlayerCommand::kNone;
    }
}

TPlayerCommand TTerminalKeys::Poll(int timeoutMs) {
    if (!fActive) {
        return TPlayerCommand::kNone;
    }
    for (;;) {
        size_t used = 0;
        TPlayerCommand command = Parse(fPending, used);
        if (used > 0) {
            fPending.erase(0, used);
            if (command != TPlayerCommand::kNone) {
                return command;
            }
            continue;
        }
        // A lone ESC (or a sequence cut short) waits briefly for the rest.
        const int wait = fPending.empty() ? timeoutMs : 20;
        struct pollfd ready = {fFd, POLLIN, 0};
        int result = poll(&ready, 1, wait);
        if (result < 0 && errno == EINTR) {
            return TPlayerCommand::kNone;
        }
        if (result <= 0) {
            fPending.clear();
            return TPlayerCommand::kNone;
        }
        char bytes[32];
        ssize_t got = read(fFd, bytes, sizeof(bytes));
        if (got <= 0) {
            return TPlayerCommand::kNone;
        }
        fPending.append(bytes, size_t(got));
    }
}

const char* TTerminalKeys::Help() {
    return "Keys while playing on a terminal:\n"
           "  space, p           pause and resume\n"
           "  left, right        seek 10 seconds back, forward\n"
           "  down, up           seek 60 seconds back, forward\n"
           "  n, >               next track\n"
           "  b, <               previous track\n"
           "  9, 0               volume down, up\n"
           "  q                  quit\n";
}
