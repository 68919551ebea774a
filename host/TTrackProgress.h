#pragma once
/// What the user sees of one track while it plays: a line redrawn in place on a terminal, one line
/// otherwise.

#include <atomic>
#include <ostream>
#include <string>

#include <support/SupportDefs.h>

/// Shows the progress of one track.
class TTrackProgress {
public:
    /// totalFrames is -1 when the length is unknown. The line shows prefix (the track number), then
    /// name, then the bar and the times; when the terminal is too narrow the name is shortened first.
    TTrackProgress(std::ostream& out, bool terminal, const std::string& prefix, const std::string& name,
                   int64 totalFrames, int32 sampleRate);
    /// Records that frames have been done so far; redraws the line now and then.
    void Update(int64 frames);
    /// A word shown after the times ("paused", "volume 80%"), empty for none; redraws at once.
    void SetNote(const std::string& note);
    /// Ends the track's line with result (e.g. "decoded 0:03").
    void Finish(const std::string& result);

    /// "m:ss", or "h:mm:ss" from an hour on, for a number of seconds, truncated.
    static std::string FormatTime(double seconds);
    /// Called from a SIGWINCH handler: the next update redraws at the new width.
    static void NoteResize() { sResized.store(true); }

private:
    void Draw(int64 frames);
    int Columns() const;

    std::ostream& fOut;
    bool fTerminal;
    std::string fPrefix;
    std::string fName;
    int64 fTotal;
    int32 fRate;
    std::string fNote;
    int fLastPermille = -1;
    int64 fLastSecond = -1;
    int64 fLastFrames = 0;
    bool fDrawn = false;
    static std::atomic<bool> sResized;
};
