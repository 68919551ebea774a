/*
 * Characters written to the stream gather in one buffer until a newline completes a line, which
 * then goes to the receiver. Both ways in, single characters and runs, meet in Take: "ab\rcd\nef"
 * delivers "cd" and keeps "ef" for later.
 */
#include <host/desktop/TLineStream.h>

#include <vector>

TLineStream::TLineStream() : std::ostream(&fBuffer) {}

TLineStream::~TLineStream() {}

void TLineStream::SetReceiver(std::function<void(const std::string&)> receiver) {
    fBuffer.SetReceiver(std::move(receiver));
}

void TLineStream::Buffer::SetReceiver(std::function<void(const std::string&)> receiver) {
    std::lock_guard<std::mutex> guard(fLock);
    fReceiver = std::move(receiver);
}

// The buffer sets up no put area, so single characters arrive here one by one.
int TLineStream::Buffer::overflow(int c) {
    if (c != traits_type::eof()) {
        char ch = char(c);
        Take(&ch, 1);
    }
    return traits_type::not_eof(c);
}

std::streamsize TLineStream::Buffer::xsputn(const char* s, std::streamsize n) {
    Take(s, n);
    return n;
}

void TLineStream::Buffer::Take(const char* s, std::streamsize n) {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> receiver;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (std::streamsize i = 0; i < n; i++) {
            // A carriage return starts a progress line over; only finished lines count.
            if (s[i] == '\r') {
                fLine.clear();
            } else if (s[i] == '\n') {
                lines.push_back(std::move(fLine));
                fLine.clear();
            } else {
                fLine += s[i];
            }
        }
        // Copied under the lock and called after it is released, so a receiver may itself write to
        // the stream or replace the receiver without deadlock.
        receiver = fReceiver;
    }
    if (receiver) {
        for (const std::string& line : lines)
            receiver(line);
    }
}
