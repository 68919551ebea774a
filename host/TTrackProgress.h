#pragma once
/// What the user sees of one track while it plays: a bar on a terminal, one line otherwise.

#include <ostream>
#include <string>

#include <support/SupportDefs.h>

/// Shows the progress of one track.
class TTrackProgress {
public:
    /// totalFrames is -1 when the length is unknown.
    TTrackProgress(std::ostream& out, bool terminal, const std::string& label, int64 totalFrames,
                   int32 sampleRate);
    /// Records that frames have been done so far; redraws the bar now and then.
    void Update(int64 frames);
    /// Ends the track's line with result (e.g. "decoded 0:03").
    void Finish(const std::string& result);

    /// "m:ss", or "h:mm:ss" from an hour on, for a number of seconds, truncated.
    static std::string FormatTime(double seconds);

private:
    void Draw(int64 frames);

    std::ostream& fOut;
    bool fTerminal;
    std::string fLabel;
    int64 fTotal;
    int32 fRate;
    int fLastPermille = -1;
    int64 fLastSecond = -1;
    bool fDrawn = false;
};
