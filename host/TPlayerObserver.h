#pragma once
/// What a player shows of the tracks as they play (a window's rows and clock), told by the player
/// core as it happens instead of through its printed lines.

#include <plugin/api/InputPlugin.h>

#include <cstddef>
#include <string>

/// How a track's turn ended.
enum class TTrackOutcome {
    /// Played to its end.
    kPlayed,
    /// No add-on plays it (a text file, say); the result's reason says so.
    kSkipped,
    /// It could not be extracted, started or decoded; the result's reason says why.
    kFailed,
    /// Left before its end: for another track (next, previous), by quitting, or stopped from outside.
    kStopped,
};

/// One track's turn.
struct TTrackResult {
    /// Its index in THostPlayer::Playlist().
    size_t track = 0;
    TTrackOutcome outcome = TTrackOutcome::kPlayed;
    /// Why it failed or was skipped without playing (an extraction's 904 reason among them), its
    /// control characters escaped; empty otherwise.
    std::string reason;
    /// How far it played.
    double seconds = 0;
};

/// Hears of the tracks on the thread that plays them; each call should return quickly.
class TPlayerObserver {
public:
    virtual ~TPlayerObserver() {}
    /// The track is open and about to play; info is what its add-on said (frameCount -1: length
    /// unknown).
    virtual void TrackStarted(size_t track, const PlayerInfoStruct& info) = 0;
    /// It has reached seconds (after every buffer, and after a seek).
    virtual void TrackTime(size_t track, double seconds) = 0;
    /// It was paused (true) or resumed.
    virtual void TrackPaused(size_t track, bool paused) = 0;
    /// Its turn is over.
    virtual void TrackEnded(const TTrackResult& result) = 0;
};
