#pragma once
/// What a user can ask of the player while a track plays, and where those requests come from.

/// One request.
enum class TPlayerCommand {
    kNone,
    kPause,
    kBack10,
    kForward10,
    kBack60,
    kForward60,
    kNext,
    kPrevious,
    kVolumeDown,
    kVolumeUp,
    kQuit,
};

/// A source of requests (the keyboard of a terminal, a window's buttons).
class TPlayerControl {
public:
    virtual ~TPlayerControl() {}
    /// The next request, waiting up to timeoutMs for one; kNone when none came.
    virtual TPlayerCommand Poll(int timeoutMs) = 0;
};
