#pragma once
/// Plays a playlist into a sink: the play order (shuffled, looping, from a start), each track from
/// its extraction through its add-on into the sink, the requests of a control (keys, a window's
/// buttons) while it plays, and the next entry's extraction ahead. Every outcome is told to the events.

#include <host/TAudioSink.h>
#include <host/TCoverFiles.h>
#include <host/TPlayerControl.h>
#include <host/TPlayerObserver.h>
#include <host/TPlaylist.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TArchiveHost;
class TPlayerEvents;
struct TExtraction;

/// What plays again.
enum class TLoop { kNone, kPlaylist, kTrack };

/// How the loop plays.
struct TLoopSettings {
    /// Names shown as the virtual entry paths instead of the in-archive paths.
    bool virtualPaths = false;
    /// Extract the next archive entry while a track plays (off only to measure what it saves).
    bool prepareNext = true;
    /// The volume the add-ons start each track with, 0 to 100 (NewVolume).
    int volume = 100;
    /// Play the tracks in a random order.
    bool shuffle = false;
    /// Extract each track's cover (a picture in its archive) for TTrackStart::cover.
    bool covers = false;
    TLoop loop = TLoop::kNone;
    /// The playlist number (from 1) to start at; 0 for the first. With an order: the place in it.
    size_t startTrack = 0;
    /// The playlist indices to play, in this order (rows a front end removed are not in it); empty
    /// for every track in playlist order.
    std::vector<size_t> order;
};

/// Plays the tracks of a playlist on the thread that calls Play.
class TPlaybackLoop {
public:
    /// playlist, host and events are not owned and outlive the loop.
    TPlaybackLoop(const TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events);

    /// Applies from the next Play on; the volume is kept from one run to the next otherwise.
    void SetSettings(const TLoopSettings& settings) {
        fSettings = settings;
        fVolume = settings.volume;
    }
    /// Where requests during playing come from; null for none. Not owned.
    void SetControl(TPlayerControl* control) { fControl = control; }
    /// What adds a path to the playlist when a control asks for it while a track plays (the
    /// builder, on this thread, so that the add-ons still see one caller at a time).
    void SetPathAdder(std::function<void(const std::string&)> adder) { fAddPath = std::move(adder); }

    /// Plays every track into sink, then tells the summary; stops at the next buffer once *stop is
    /// true.
    void Play(TAudioSink& sink, const std::atomic<bool>* stop);

private:
    struct TPlayback;
    /// How a track's playing ended, and so where the playlist goes on.
    /// kRemoved: it was taken out of the order; what took its place plays next.
    enum class TTrackEnd { kComplete, kFailed, kNext, kPrevious, kQuit, kRemoved };

    void PlayOrder(TAudioSink& sink, const std::atomic<bool>* stop);
    TTrackEnd PlayTrack(size_t position, TAudioSink& sink, const std::atomic<bool>* stop);
    TTrackEnd Refuse(TPlayback& playback, TTrackOutcome outcome, const TFailure& failure);
    size_t NextPosition(size_t position, TTrackEnd end) const;
    void ExtractAhead(size_t position, const InputPlugin* playing);
    bool StartTrack(TPlayback& playback, const TTrack& track, TFailure& failure);
    bool HandleControl(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop);
    void AddPaths(const TPlayback& playback, const std::vector<std::string>& paths);
    /// false when the track playing is no longer in the order.
    bool SetOrder(TPlayback& playback, const std::vector<size_t>& order);
    /// The indexes of order that name a track of the playlist, in order.
    std::vector<size_t> TracksOf(const std::vector<size_t>& order) const;
    /// Extracts ahead what plays after the track playing, when it is an entry.
    void PrepareFollowing(const TPlayback& playback);
    void SeekTo(TPlayback& playback, int64 target);
    void StreamTrack(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop);
    void TellTime(const TPlayback& playback);
    bool Stopped(const std::atomic<bool>* stop);
    bool ReuseImage(TPlayback& playback, const TTrack& track);
    void KeepImage(TPlayback& playback, const TTrack& track);
    void CloseImage();
    std::string FetchCover(const TTrack& track);

    const TPlaylist& fPlaylist;
    TArchiveHost& fHost;
    TPlayerEvents& fEvents;
    TLoopSettings fSettings;
    TPlayerControl* fControl = nullptr;
    /// The order Play plays the tracks in (shuffled or not); positions in it are what "NN/MM" counts.
    std::vector<size_t> fOrder;
    /// The place in fOrder of the track playing (a new order moves it).
    size_t fPosition = 0;
    std::function<void(const std::string&)> fAddPath;
    int fVolume = 100;
    std::string fVerb;
    /// The sink plays at the pace of time, so extracting ahead overlaps something.
    bool fPaced = false;
    /// Pictures embedded in the tracks, for a front end that shows covers.
    TCoverFiles fCovers;
    /// A cue image left open after one of its tracks played out, so that the next track of the same
    /// image goes on from the very next frame: gapless, and without opening the file again.
    struct TOpenImage {
        InputPlugin* player = nullptr;
        std::string path;
        PlayerInfoStruct info{};
        /// The frame the decoder is at, and what it decoded past the last track's end.
        int64 nextFrame = 0;
        std::vector<char> carry;
    };
    TOpenImage fImage;
};
