#include <host/TTerminalKeys.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The mode to restore, kept where a signal handler can reach it without locks.
struct termios gSavedMode;
// The raw mode itself, taken again after the job was stopped and continued.
struct termios gRawMode;
volatile sig_atomic_t gSavedFd = -1;

// One key: the bytes a terminal sends for it, what it asks for, and how --help names it.
struct TKeyBinding {
    const char* bytes;
    TPlayerCommand command;
    /// Null for a second form of a key already named (an arrow in application mode).
    const char* name;
    /// The line --help shows it on; keys with the same text share one line.
    const char* help;
};

// Every key of the player, in --help order. A new key is one more line.
constexpr TKeyBinding kKeys[] = {
    {" ", TPlayerCommand::kPause, "space", "pause and resume"},
    {"p", TPlayerCommand::kPause, "p", "pause and resume"},
    {"\x1b[D", TPlayerCommand::kBack10, "left", "seek 10 seconds back, forward"},
    {"\x1bOD", TPlayerCommand::kBack10, nullptr, "seek 10 seconds back, forward"},
    {"\x1b[C", TPlayerCommand::kForward10, "right", "seek 10 seconds back, forward"},
    {"\x1bOC", TPlayerCommand::kForward10, nullptr, "seek 10 seconds back, forward"},
    {"\x1b[B", TPlayerCommand::kBack60, "down", "seek 60 seconds back, forward"},
    {"\x1bOB", TPlayerCommand::kBack60, nullptr, "seek 60 seconds back, forward"},
    {"\x1b[A", TPlayerCommand::kForward60, "up", "seek 60 seconds back, forward"},
    {"\x1bOA", TPlayerCommand::kForward60, nullptr, "seek 60 seconds back, forward"},
    {"n", TPlayerCommand::kNext, "n", "next track"},
    {">", TPlayerCommand::kNext, ">", "next track"},
    {"b", TPlayerCommand::kPrevious, "b", "previous track"},
    {"<", TPlayerCommand::kPrevious, "<", "previous track"},
    {"9", TPlayerCommand::kVolumeDown, "9", "volume down, up"},
    {"0", TPlayerCommand::kVolumeUp, "0", "volume down, up"},
    {"q", TPlayerCommand::kQuit, "q", "quit"},
};

} // namespace

std::mutex& terminal_input_lock() {
    static std::mutex lock;
    return lock;
}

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
    bool incomplete = false;
    for (const TKeyBinding& key : kKeys) {
        const std::string sequence = key.bytes;
        if (bytes.compare(0, sequence.size(), sequence) == 0) {
            used = sequence.size();
            return key.command;
        }
        incomplete = incomplete || sequence.compare(0, bytes.size(), bytes) == 0;
    }
    if (incomplete) {
        // The start of a longer key (ESC of an arrow): wait for the rest.
        return TPlayerCommand::kNone;
    }
    // An unknown escape sequence goes as a whole; any other unknown byte alone.
    used = bytes.size() >= 3 && bytes[0] == '\x1b' && (bytes[1] == '[' || bytes[1] == 'O') ? 3 : 1;
    return TPlayerCommand::kNone;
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
        // A password prompt has the terminal: its keys are the prompt's.
        std::unique_lock<std::mutex> terminal(terminal_input_lock(), std::try_to_lock);
        if (!terminal.owns_lock()) {
            poll(nullptr, 0, wait);
            return TPlayerCommand::kNone;
        }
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

std::string TTerminalKeys::Help() {
    // One line per help text, naming its keys in table order.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const TKeyBinding& key : kKeys) {
        if (key.name == nullptr) {
            continue;
        }
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const auto& made) { return made.second == key.help; });
        if (line == lines.end()) {
            lines.emplace_back(key.name, key.help);
        } else {
            line->first += std::string(", ") + key.name;
        }
    }
    std::string text = "Keys while playing on a terminal:\n";
    for (const auto& [names, help] : lines) {
        std::string left = "  " + names;
        left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
        text += left + help + "\n";
    }
    return text;
}
