#pragma once
/// Where the player core's parts send their events: each goes to every subscribed observer, and the
/// outcomes are counted here, once, for the summary and the exit status.

#include <host/TPlayerObserver.h>

#include <vector>

/// What happened to the tracks so far.
struct TPlayStats : TPlayCounts {
    /// Entries told by a listing run.
    int listed = 0;
    /// The user quit (q): what was left unplayed is no failure.
    bool quit = false;
};

/// Counts every outcome and hands every event on. Subscribing and unsubscribing happen while no
/// event is told (not while a run plays); the events come on the core's threads, one at a time.
class TPlayerEvents : public TPlayerObserver {
public:
    /// observer hears every event from now on; not owned.
    void Subscribe(TPlayerObserver* observer);
    /// observer hears no more events.
    void Unsubscribe(TPlayerObserver* observer);

    const TPlayStats& Stats() const { return fStats; }
    /// Marks the run as cut short from outside.
    void NoteInterrupted() { fStats.interrupted = true; }
    /// Marks the run as ended by the user's request.
    void NoteQuit() { fStats.quit = true; }
    /// A new run begins: how the last one was cut short is not this one's (a window plays many).
    void NoteRunStarted() { fStats.interrupted = fStats.quit = false; }
    /// The summary of the run so far; verb is the sink's.
    TPlaySummary MakeSummary(const std::string& verb) const;

    void PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) override;
    void ListingStarted(const std::string& archive) override;
    void EntriesAdded(const std::string& archive, size_t first, size_t count) override;
    void TracksAdded(size_t first, const std::vector<TTrack>& tracks) override;
    void FolderEntrySkipped(const std::string& archive, const std::string& name) override;
    void NotATrack(const std::string& archive, const std::string& name) override;
    void AlbumNote(const std::string& name, const std::string& note) override;
    void ListingFailed(const std::string& archive, const TFailure& failure, TTrackOutcome outcome) override;
    void AddOnNote(const std::string& name, const std::string& reason) override;
    void ArchiveListed(const std::string& archive, const TShownNames& names,
                       const std::string& nameCharset) override;
    void ListedBy(const std::string& archive, const std::string& translator) override;
    void StartRefused(size_t start, size_t count) override;
    void TrackStarted(const TTrackStart& start) override;
    void TrackTime(const TTrackTurn& turn, int64 frames, double seconds) override;
    void TrackPaused(const TTrackTurn& turn, bool paused) override;
    void VolumeChanged(const TTrackTurn& turn, int volume) override;
    void TrackEnded(const TTrackResult& result) override;
    void RunFailed(const TFailure& failure) override;
    void Summary(const TPlaySummary& summary) override;

private:
    void Count(TTrackOutcome outcome);

    std::vector<TPlayerObserver*> fObservers;
    TPlayStats fStats;
};
