#include <host/TTrackProgress.h>

#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
} // namespace

TTrackProgress::TTrackProgress(std::ostream& out, bool terminal, const std::string& label, int64 totalFrames,
                               int32 sampleRate)
    : fOut(out), fTerminal(terminal), fLabel(label), fTotal(totalFrames),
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

void TTrackProgress::Update(int64 frames) {
    if (!fTerminal) {
        return;
    }
    // Redraw only when the bar or the clock would change, so fast sinks do not flood the terminal.
    int permille = fTotal > 0 ? int(frames * 1000 / fTotal) : 0;
    int64 second = frames / fRate;
    if (permille / (1000 / kBarWidth) == fLastPermille / (1000 / kBarWidth) && second == fLastSecond &&
        fDrawn) {
        return;
    }
    fLastPermille = permille;
    fLastSecond = second;
    Draw(frames);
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
    std::string clock = FormatTime(double(frames) / fRate);
    if (fTotal > 0) {
        clock += " / " + FormatTime(double(fTotal) / fRate);
    }
    fOut << "\r\033[K" << fLabel << "  " << bar << clock << std::flush;
    fDrawn = true;
}

void TTrackProgress::Finish(const std::string& result) {
    if (fTerminal && fDrawn) {
        fOut << "\r\033[K";
    }
    fOut << fLabel << "  " << result << "\n" << std::flush;
}
