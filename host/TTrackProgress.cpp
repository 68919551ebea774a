#include <host/TTrackProgress.h>

#include <host/terminal_text.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kBarWidth = 30;
// Below this many columns for the name, the bar goes first.
constexpr int kMinNameColumns = 12;
} // namespace

std::atomic<bool> TTrackProgress::sResized{false};

TTrackProgress::TTrackProgress(std::ostream& out, bool terminal, const std::string& prefix,
                               const std::string& name, int64 totalFrames, int32 sampleRate)
    : fOut(out), fTerminal(terminal), fPrefix(prefix), fName(name), fTotal(totalFrames),
      fRate(sampleRate > 0 ? sampleRate : 1) {}

std::string TTrackProgress::FormatTime(double seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    // Truncated, as a clock shows it: 2.5 s is 0:02 until the third second is full.
    const long whole = long(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof(text), "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

int TTrackProgress::Columns() const {
    return terminal_columns(STDOUT_FILENO);
}

void TTrackProgress::Update(int64 frames) {
    fLastFrames = frames;
    if (!fTerminal) {
        return;
    }
    // Redraw only when the bar or the clock would change, so fast sinks do not flood the terminal.
    int permille = fTotal > 0 ? int(frames * 1000 / fTotal) : 0;
    int64 second = frames / fRate;
    const bool resized = sResized.exchange(false);
    if (permille / (1000 / kBarWidth) == fLastPermille / (1000 / kBarWidth) && second == fLastSecond &&
        fDrawn && !resized) {
        return;
    }
    fLastPermille = permille;
    fLastSecond = second;
    Draw(frames);
}

void TTrackProgress::SetNote(const std::string& note) {
    fNote = note;
    if (fTerminal) {
        Draw(fLastFrames);
    }
}

void TTrackProgress::Draw(int64 frames) {
    std::string bar;
    if (fTotal > 0) {
        int filled = int(frames * kBarWidth / fTotal);
        if (filled > kBarWidth) {
            filled = kBarWidth;
        }
        bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    }
    std::string tail = FormatTime(double(frames) / fRate);
    if (fTotal > 0) {
        tail += " / " + FormatTime(double(fTotal) / fRate);
    }
    if (!fNote.empty()) {
        tail += "  " + fNote;
    }
    std::string name = fName;
    const int columns = Columns();
    if (columns > 0) {
        // The last column stays free: writing into it makes some terminals wrap.
        const int room = columns - 1;
        const int fixed = display_width(fPrefix) + 2 + display_width(tail);
        if (fixed + int(bar.size()) + display_width(name) > room) {
            if (room - fixed - int(bar.size()) < kMinNameColumns) {
                bar.clear();
            }
            name = fit_to_width(name, std::max(room - fixed - int(bar.size()), 1));
        }
        std::string line = fit_to_width(fPrefix + name + "  " + bar + tail, room);
        fOut << "\r\033[K" << line << std::flush;
    } else {
        fOut << "\r\033[K" << fPrefix << name << "  " << bar << tail << std::flush;
    }
    fDrawn = true;
}

void TTrackProgress::Finish(const std::string& result) {
    if (fTerminal && fDrawn) {
        fOut << "\r\033[K";
    }
    std::string line = fPrefix + fName + "  " + result;
    const int columns = fTerminal ? Columns() : 0;
    if (columns > 0 && display_width(line) > columns - 1) {
        // The name gives way first, down to a few columns; then the result's end.
        const int room = columns - 1 - display_width(fPrefix) - 2 - display_width(result);
        line = fPrefix + fit_to_width(fName, std::max(room, kMinNameColumns)) + "  " + result;
        line = fit_to_width(line, columns - 1);
    }
    fOut << line << "\n" << std::flush;
}
