#pragma once
/// What a user can ask of the player while a track plays, and where those requests come from.

#include <cstddef>
#include <string>
#include <vector>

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
    /// To TPlayerRequest::seconds from the track's start (a seek bar).
    kSeekTo,
    /// To TPlayerRequest::volume, 0 to 100 (a volume slider).
    kSetVolume,
    /// Adds TPlayerRequest::paths to the playlist (files, folders, archives, playlists); their tracks
    /// join the end of the play order.
    kAddPaths,
    /// Plays TPlayerRequest::order (playlist indices) from now on: rows removed or moved. The track
    /// playing goes on at its new place, or, when it is no longer in the order, ends, and what took
    /// its place plays next.
    kSetOrder,
};

/// A request with the value it carries, when it carries one.
struct TPlayerRequest {
    TPlayerCommand command = TPlayerCommand::kNone;
    double seconds = 0;
    int volume = 0;
    std::vector<std::string> paths;
    std::vector<size_t> order;
};

/// A source of requests (the keyboard of a terminal, a window's buttons).
class TPlayerControl {
public:
    virtual ~TPlayerControl() {}
    /// The next request, waiting up to timeoutMs for one; kNone when none came.
    virtual TPlayerCommand Poll(int timeoutMs) = 0;
    /// The same with its value; a source whose requests carry none need not override it.
    virtual TPlayerRequest PollRequest(int timeoutMs) {
        TPlayerRequest request;
        request.command = Poll(timeoutMs);
        return request;
    }
};
