/*
 * Answers password questions from two sources: a list loaded from a file, handed over whole on the
 * first attempt, and a prompt that reads one unseen line from the terminal. fLock guards the list
 * and stays held while a prompt is open, so questions from several threads are asked one after
 * another. Prompt takes the terminal input lock after fLock, and code that needs both must keep
 * that order.
 */
#include <host/TTerminalPasswords.h>

#include <host/TTerminalKeys.h>

#include <support/printable_text.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void write_text(int fd, const std::string& text) {
    (void)!write(fd, text.data(), text.size());
}

// Longest line a password may take; a longer one is no password anybody types.
constexpr size_t kMaxPassword = 4096;

} // namespace

TTerminalPasswords::TTerminalPasswords(int fd, int promptFd, std::function<bool()> stopped)
    : fFd(fd), fPromptFd(promptFd), fStopped(std::move(stopped)) {}

TTerminalPasswords::~TTerminalPasswords() {
    for (std::string& password : fFilePasswords) {
        wipe_password(password);
    }
}

bool TTerminalPasswords::LoadFile(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "cannot open the password file " + printable_text(path) + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "the password file " + printable_text(path) + " is no regular file";
        return false;
    }
    // Checked on the file that was opened, so that it cannot be swapped after the check.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        // Either read bit is enough: 0640 is refused for its group bit, 0600 passes.
        close(fd);
        *error = "the password file " + printable_text(path) +
                 " may be read by others; make it private (chmod 600) and try again";
        return false;
    }
    std::string content;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 && content.size() < (size_t(1) << 20)) {
        content.append(buffer, size_t(got));
    }
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    close(fd);
    if (got < 0) {
        wipe_password(content);
        *error = "cannot read the password file " + printable_text(path);
        return false;
    }
    // Locking after the file is read keeps slow input from holding up a question. Lines are
    // appended, so a second file adds to the first. With "a\r\n\nb", end is 2 and gives "a", the
    // empty line at 3 is skipped, and the last line runs to the content's size, 5, and gives "b".
    std::lock_guard<std::mutex> lock(fLock);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            fFilePasswords.push_back(line);
        }
        wipe_password(line);
        start = end + 1;
    }
    wipe_password(content);
    return true;
}

bool TTerminalPasswords::Answer(const TPasswordAsk& ask, std::vector<std::string>* passwords) {
    std::lock_guard<std::mutex> lock(fLock);
    // The file's list replaces what the caller's vector held, while a typed password is appended.
    // From attempt 2 on the list counts as used up and the user is asked.
    if (ask.attempt <= 1 && !fFilePasswords.empty()) {
        *passwords = fFilePasswords;
        return true;
    }
    std::string typed;
    if (!Prompt(ask, &typed)) {
        return false;
    }
    passwords->push_back(typed);
    wipe_password(typed);
    return true;
}

bool TTerminalPasswords::Prompt(const TPasswordAsk& ask, std::string* password) {
    if (isatty(fFd) != 1) {
        return false;
    }
    // The keys are not read meanwhile (an entry may be extracted ahead while a track plays), and the
    // terminal's mode, raw or not, is given back afterwards.
    std::lock_guard<std::mutex> terminal(terminal_input_lock());
    struct termios saved;
    if (tcgetattr(fFd, &saved) != 0) {
        return false;
    }
    struct termios unseen = saved;
    unseen.c_lflag &= ~tcflag_t(ECHO | ICANON);
    unseen.c_lflag |= ISIG;
    unseen.c_cc[VMIN] = 1;
    unseen.c_cc[VTIME] = 0;
    // TCSAFLUSH drops input not yet read, so keys pressed for the player before the prompt do not
    // become part of the password.
    if (tcsetattr(fFd, TCSAFLUSH, &unseen) != 0) {
        return false;
    }
    std::string text = "\n";
    if (ask.wrongBefore) {
        text += "Wrong password. ";
    }
    text += "Password for " + printable_text(ask.archive) + " (Enter for none): ";
    write_text(fPromptFd, text);
    bool done = false;
    bool ended = false;
    while (!done && !ended) {
        if (fStopped && fStopped()) {
            ended = true;
            break;
        }
        struct pollfd ready = {fFd, POLLIN, 0};
        // Waking after 100 ms at the latest lets fStopped end the prompt without a key press; a
        // timeout or an interrupted poll just goes round again.
        const int result = poll(&ready, 1, 100);
        if (result < 0 && errno != EINTR) {
            ended = true;
        }
        if (result <= 0) {
            continue;
        }
        char byte = 0;
        const ssize_t got = read(fFd, &byte, 1);
        // With ICANON off the terminal no longer turns Ctrl-D into an end of input; it arrives as
        // byte 4.
        if (got <= 0 || byte == 4) {
            ended = true;
        } else if (byte == '\n' || byte == '\r') {
            done = true;
        } else if (byte == 127 || byte == 8) {
            if (!password->empty()) {
                password->pop_back();
            }
        } else if (password->size() < kMaxPassword) {
            *password += byte;
        }
    }
    tcsetattr(fFd, TCSAFLUSH, &saved);
    write_text(fPromptFd, "\n");
    // A cancelled prompt may leave part of a password behind, so it is wiped before the caller is
    // told there is none.
    if (ended || password->empty()) {
        wipe_password(*password);
        return false;
    }
    return true;
}
