/*
 * Shows an alert as plain text on one descriptor and reads the answer from another. Show renders
 * the request, then either answers at once with the request's default or prompts in a loop,
 * passing each line read to the matcher until one names a button. Buttons are numbered from 1 on
 * the terminal but from 0 in the returned answer. Request texts go through printable before they
 * are written.
 */
#include <interface/TerminalAlertBackend.h>

#include <interface/InterfaceDefs.h>
#include <support/printable_text.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so each round continues after the bytes already
        // written; an interrupted call is simply repeated.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Nowhere to report a failing error output; the answer is still given.
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

const char* type_name(alert_type type) {
    switch (type) {
    case B_INFO_ALERT:
        return "info";
    case B_IDEA_ALERT:
        return "idea";
    case B_WARNING_ALERT:
        return "warning";
    case B_STOP_ALERT:
        return "stop";
    default:
        return nullptr;
    }
}

// Gives a key a visible name: 'a' stays "a", a space becomes "0x20", and 0, meaning no shortcut,
// gives an empty string.
std::string key_name(char key) {
    if (key == 0)
        return std::string();
    if (key == B_ESCAPE)
        return "Esc";
    // Without the unsigned cast, a byte of 0x80 or above could be negative where char is signed
    // and would print as a longer hex number.
    unsigned char byte = static_cast<unsigned char>(key);
    if (byte > 0x20 && byte < 0x7f)
        return std::string(1, key);
    char hex[8];
    snprintf(hex, sizeof(hex), "0x%02X", byte);
    return hex;
}

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// letters, must match exactly.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// Alert texts often carry outside bytes (file names, translator texts); their line breaks stay.
std::string printable(const std::string& text) {
    return printable_text(text, true);
}

std::string render(const AlertRequest& request) {
    std::string out = "--- " + printable(request.title);
    if (const char* name = type_name(request.type))
        out += std::string(" (") + name + ")";
    out += " ---\n" + printable(request.text);
    // Makes sure that the button row starts on its own line.
    if (request.text.empty() || request.text.back() != '\n')
        out += "\n";
    out += "Buttons:";
    for (size_t i = 0; i < request.labels.size(); i++) {
        out += "  [" + std::to_string(i + 1) + "] " + printable(request.labels[i]);
        // The shortcut list may be shorter than the label list; buttons beyond its end show no
        // key.
        std::string key = i < request.shortcuts.size() ? key_name(request.shortcuts[i]) : std::string();
        if (!key.empty())
            out += " <" + key + ">";
    }
    out += "\n";
    return out;
}

// -1 when the line names no button.
int32 match_answer(const AlertRequest& request, const std::string& line) {
    int32 count = int32(request.labels.size());
    // Enter alone presses the last button, the default button of the platform's alerts.
    if (line.empty())
        return count - 1;
    // A line of one to three digits is settled here as a number and never tried as a shortcut or
    // label. With three buttons "2" gives index 1, while "0" and "7" give -1. The length limit
    // keeps atoi within range.
    if (line.find_first_not_of("0123456789") == std::string::npos && line.size() < 4) {
        int32 number = atoi(line.c_str());
        return (number >= 1 && number <= count) ? number - 1 : -1;
    }
    // A single character is tried as a shortcut first and, if none fits, still goes on to the
    // labels.
    if (line.size() == 1) {
        for (int32 i = 0; i < count && i < int32(request.shortcuts.size()); i++) {
            if (request.shortcuts[i] != 0 && ascii_lower(request.shortcuts[i]) == ascii_lower(line[0]))
                return i;
        }
    }
    for (int32 i = 0; i < count; i++) {
        if (same_ignoring_case(request.labels[i], line))
            return i;
    }
    return -1;
}

// False at the end of the input or on a read error.
bool read_line(int fd, std::string* line) {
    line->clear();
    for (;;) {
        char c;
        // One byte at a time so that nothing typed after the line is swallowed.
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Text cut off by the end of input still counts as a line; false comes only when nothing
        // was read before it.
        if (n <= 0)
            return !line->empty();
        if (c == '\n')
            break;
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    // Outer spaces are dropped, so "  ok " becomes "ok". A line of spaces becomes empty and thus
    // picks the last button, like Enter alone.
    size_t first = line->find_first_not_of(' ');
    size_t last = line->find_last_not_of(' ');
    *line = first == std::string::npos ? std::string() : line->substr(first, last - first + 1);
    return true;
}

} // namespace

TerminalAlertBackend::TerminalAlertBackend() : fInput(STDIN_FILENO), fOutput(STDERR_FILENO) {}

TerminalAlertBackend::TerminalAlertBackend(int inputFd, int outputFd) : fInput(inputFd), fOutput(outputFd) {}

int32 TerminalAlertBackend::Show(const AlertRequest& request) {
    // Held until an answer is found, so another thread's alert waits through the whole prompt.
    std::lock_guard<std::mutex> guard(fLock);
    write_all(fOutput, render(request));
    int32 fallback = request.DefaultAnswer();
    // Must come before the code below, which uses the fallback as an index into the labels.
    if (request.labels.empty())
        return fallback;
    if (!isatty(fInput)) {
        write_all(fOutput, "(no terminal: answered [" + std::to_string(fallback + 1) + "] " +
                               printable(request.labels[size_t(fallback)]) + ")\n");
        return fallback;
    }
    std::string line;
    for (;;) {
        write_all(fOutput, "Press a button (number, key or label; Enter = [" +
                               std::to_string(request.labels.size()) + "]): ");
        // The end of input gives the request's default answer, which may differ from the last
        // button that Enter picks.
        if (!read_line(fInput, &line)) {
            write_all(fOutput, "\n(end of input: answered [" + std::to_string(fallback + 1) + "] " +
                                   printable(request.labels[size_t(fallback)]) + ")\n");
            return fallback;
        }
        // A line that names no button gives -1, and the prompt is printed again.
        int32 answer = match_answer(request, line);
        if (answer >= 0)
            return answer;
    }
}
