#pragma once
/// What the player core tells its front ends: every outcome of building the playlist, listing and
/// playing is one call here, with its facts as data. A front end words them as it likes
/// (host/outcome_text.h holds the shared wording); none reads the core's text back.

#include <host/TPlaylist.h>
#include <plugin/api/InputPlugin.h>

#include <cstddef>
#include <string>
#include <vector>

/// A listed archive's entry names as shown, made one at a time, so that a listing keeps no copy of
/// them all.
class TShownNames {
public:
    virtual ~TShownNames() = default;
    virtual size_t size() const = 0;
    /// Name i, from 0 in archive order.
    virtual std::string operator[](size_t i) const = 0;
};

/// Why a path, an archive or a track could not be listed or played.
enum class TFailureCause {
    /// A named path does not open; the detail is the system's reason.
    kCannotOpen,
    /// A FIFO, a socket or a device, which could block the reader for ever.
    kNotRegularFile,
    /// Playlists that name each other too deep.
    kPlaylistTooDeep,
    /// A playlist that lists itself, or one that lists it (directly or further down).
    kPlaylistLoop,
    /// A playlist that opens but cannot be read; the detail is the system's reason.
    kCannotReadPlaylist,
    /// A folder that cannot be read; the detail is the system's reason.
    kCannotReadFolder,
    /// Asked for a listing, a named file is no archive.
    kNotArchive,
    /// A file the user named that no add-on plays.
    kNoAddOn,
    /// A file found in a folder or an archive that no add-on plays (skipped, not failed).
    kNotPlayable,
    /// The archive add-on said the listing failed; the detail is its reason.
    kCannotList,
    /// The archive lists nothing.
    kNoEntries,
    /// The archive add-on could not extract the entry; the detail is its reason.
    kCannotExtract,
    /// The add-on that claimed the track cannot start it.
    kCannotStart,
    /// The add-on started it in a format no sink takes; the detail names the format.
    kUnusableFormat,
    /// The add-on handed out no usable sound.
    kDecoding,
    /// The sink refused the track or its sound; the detail is the sink's reason.
    kSink,
};

/// One failure: its cause, and what the one who failed said beyond it (empty when nothing).
struct TFailure {
    TFailureCause cause = TFailureCause::kCannotOpen;
    std::string detail;
    /// For a failure an add-on told (listing, extraction): its own cause, a TArchiveCause of
    /// plugin/api/archive_protocol.h; 0 (kCauseUnknown) when it sent none.
    int32 addOnCause = 0;
};

/// How a track's turn ended.
enum class TTrackOutcome {
    /// Played to its end.
    kPlayed,
    /// Nothing plays it (a text file found in an archive, say).
    kSkipped,
    /// It could not be extracted, started or decoded; the result's failure says why.
    kFailed,
    /// Left before its end: for another track (next, previous), by quitting, or stopped from outside.
    kStopped,
};

/// Which track an event is about.
struct TTrackTurn {
    /// Its index in the playlist (THostPlayer::Playlist()).
    size_t track = 0;
    /// Its place in the play order, from 0 (shuffled or not): what "NN/MM" counts.
    size_t position = 0;
    /// Tracks in the play order (the playlist less the rows a front end took out).
    size_t count = 0;
    /// Its name as shown (the in-archive path, the file name or the virtual path), escaped.
    std::string name;
};

/// A track that is open and about to play.
struct TTrackStart {
    TTrackTurn turn;
    /// What its add-on said (frameCount -1: length unknown).
    PlayerInfoStruct info{};
    /// What a progress line names it by: the add-on's title when it has one, else the name.
    std::string title;
    /// The picture that goes with it, as a file, when the front end asked for covers; else empty.
    std::string cover;
};

/// A track's turn, over.
struct TTrackResult {
    TTrackTurn turn;
    TTrackOutcome outcome = TTrackOutcome::kPlayed;
    /// Why it failed or was skipped; meaningless otherwise.
    TFailure failure;
    /// How far it played (where it was when it ended).
    double seconds = 0;
    /// How much of it was heard: less than seconds after a seek forward, more after one back.
    double heardSeconds = 0;
    /// Whether TrackStarted was told for it (false: it failed or was skipped before any sound).
    bool started = false;
    /// Its format, once started.
    int32 sampleRate = 0;
    int32 channels = 0;
    /// What the sink did with the sound: "played", "written", "decoded".
    std::string verb;
};

/// How many tracks went which way.
struct TPlayCounts {
    int played = 0;
    int skipped = 0;
    int failed = 0;
    /// Seconds played in all.
    double seconds = 0;
    /// A signal (or the window's Stop) cut the run short.
    bool interrupted = false;
};

/// The end of a run, as data.
struct TPlaySummary : TPlayCounts {
    /// What the sink did with the sound (TTrackResult::verb).
    std::string verb;
};

/// Hears the core's events, on the thread that causes them (the one that adds paths or plays); each
/// call should return quickly. Every call has an empty default, so an observer takes what it needs.
class TPlayerObserver {
public:
    virtual ~TPlayerObserver() {}

    /// A path from the user, a folder or a playlist adds nothing; kFailed or kSkipped.
    virtual void PathFailed(const std::string& /*path*/, const TFailure&, TTrackOutcome /*outcome*/) {}
    /// An add-on announced the archive at path and lists it now.
    virtual void ListingStarted(const std::string& /*archive*/) {}
    /// Tracks [first, first + count) of the playlist came from the archive's listing.
    virtual void EntriesAdded(const std::string& /*archive*/, size_t /*first*/, size_t /*count*/) {}
    /// The playlist grew by tracks (copies), from index first on: a path added before or while
    /// playing. Told after the builder's own events for that path.
    virtual void TracksAdded(size_t /*first*/, const std::vector<TTrack>& /*tracks*/) {}
    /// A folder entry was listed: no track (counted as skipped). name as shown.
    virtual void FolderEntrySkipped(const std::string& /*archive*/, const std::string& /*name*/) {}
    /// An entry of the archive (or a file of a folder) is no track: a picture, a cue sheet, a
    /// playlist or a rip's side file, by its name. Not counted; name as shown.
    virtual void NotATrack(const std::string& /*archive*/, const std::string& /*name*/) {}
    /// A cue sheet or a playlist of an album folder was not used, or not read; note says why. name
    /// is its name inside its archive (or its path).
    virtual void AlbumNote(const std::string& /*name*/, const std::string& /*note*/) {}
    /// The archive's listing failed (kFailed: named or damaged part-way; kSkipped otherwise).
    virtual void ListingFailed(const std::string& /*archive*/, const TFailure&, TTrackOutcome /*outcome*/) {}
    /// An add-on said something that concerns no track (the work folder, say); reason may be empty.
    virtual void AddOnNote(const std::string& /*name*/, const std::string& /*reason*/) {}
    /// A listing run: the archive's entries, folder entries included, in archive order, as shown, and
    /// the charset its unmarked names were read in with how sure that is (empty when not told).
    virtual void ArchiveListed(const std::string& /*archive*/, const TShownNames& /*names*/,
                               const std::string& /*nameCharset*/) {}
    /// A listing run, before ArchiveListed: the translator that lists the archive (and extracts its
    /// entries, but for those it cannot decompress), when the add-on named it.
    virtual void ListedBy(const std::string& /*archive*/, const std::string& /*translator*/) {}
    /// The start asked for (from 1) lies beyond the playlist of count tracks; nothing plays.
    virtual void StartRefused(size_t /*start*/, size_t /*count*/) {}
    virtual void TrackStarted(const TTrackStart&) {}
    /// It has reached frames (seconds): after every buffer, and after a seek.
    virtual void TrackTime(const TTrackTurn&, int64 /*frames*/, double /*seconds*/) {}
    /// It was paused (true) or resumed.
    virtual void TrackPaused(const TTrackTurn&, bool /*paused*/) {}
    /// The volume changed to volume (0 to 100) while it played.
    virtual void VolumeChanged(const TTrackTurn&, int /*volume*/) {}
    virtual void TrackEnded(const TTrackResult&) {}
    /// A failure of the run itself (the sink's end).
    virtual void RunFailed(const TFailure&) {}
    /// Playing is over.
    virtual void Summary(const TPlaySummary&) {}
};
