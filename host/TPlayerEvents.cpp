/*
 * Passes each event of listing and playing on to the subscribed observers and keeps the run's
 * counts beside them. An event method first updates fStats, where its event counts, then calls the
 * same-named method of each observer in turn, on the caller's thread. An observer that asks for
 * the counts in its callback thus finds the event included. The playing loop reads the same counts
 * to decide whether to go on, and MakeSummary turns them into the closing summary.
 */
#include <host/TPlayerEvents.h>

#include <algorithm>

// Null and an observer already in the list are ignored, so none is told an event twice. The
// pointer is not owned: an observer has to unsubscribe before it is destroyed. The event loops
// walk fObservers itself, not a copy, so a callback must not subscribe or unsubscribe.
void TPlayerEvents::Subscribe(TPlayerObserver* observer) {
    if (observer != nullptr &&
        std::find(fObservers.begin(), fObservers.end(), observer) == fObservers.end()) {
        fObservers.push_back(observer);
    }
}

void TPlayerEvents::Unsubscribe(TPlayerObserver* observer) {
    fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), observer), fObservers.end());
}

// Copies the counts as they stand, so it has to come after the last event that counts. The listed
// count is not carried over.
TPlaySummary TPlayerEvents::MakeSummary(const std::string& verb) const {
    TPlaySummary summary;
    summary.played = fStats.played;
    summary.skipped = fStats.skipped;
    summary.failed = fStats.failed;
    summary.seconds = fStats.seconds;
    summary.interrupted = fStats.interrupted;
    summary.verb = verb;
    return summary;
}

// Only skipped and failed tracks are counted here; for kPlayed and kStopped it does nothing, as
// TrackEnded adds to the played count itself.
void TPlayerEvents::Count(TTrackOutcome outcome) {
    if (outcome == TTrackOutcome::kSkipped) {
        fStats.skipped++;
    } else if (outcome == TTrackOutcome::kFailed) {
        fStats.failed++;
    }
}

void TPlayerEvents::PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) {
    Count(outcome);
    for (TPlayerObserver* observer : fObservers) {
        observer->PathFailed(path, failure, outcome);
    }
}

void TPlayerEvents::ListingStarted(const std::string& archive) {
    for (TPlayerObserver* observer : fObservers) {
        observer->ListingStarted(archive);
    }
}

void TPlayerEvents::TracksAdded(size_t first, const std::vector<TTrack>& tracks) {
    for (TPlayerObserver* observer : fObservers) {
        observer->TracksAdded(first, tracks);
    }
}

void TPlayerEvents::EntriesAdded(const std::string& archive, size_t first, size_t count) {
    for (TPlayerObserver* observer : fObservers) {
        observer->EntriesAdded(archive, first, count);
    }
}

void TPlayerEvents::FolderEntrySkipped(const std::string& archive, const std::string& name) {
    fStats.skipped++;
    for (TPlayerObserver* observer : fObservers) {
        observer->FolderEntrySkipped(archive, name);
    }
}

// Unlike FolderEntrySkipped, this leaves the skipped count alone.
void TPlayerEvents::NotATrack(const std::string& archive, const std::string& name) {
    for (TPlayerObserver* observer : fObservers) {
        observer->NotATrack(archive, name);
    }
}

void TPlayerEvents::AlbumNote(const std::string& name, const std::string& note) {
    for (TPlayerObserver* observer : fObservers) {
        observer->AlbumNote(name, note);
    }
}

void TPlayerEvents::ListingFailed(const std::string& archive, const TFailure& failure,
                                  TTrackOutcome outcome) {
    Count(outcome);
    for (TPlayerObserver* observer : fObservers) {
        observer->ListingFailed(archive, failure, outcome);
    }
}

void TPlayerEvents::AddOnNote(const std::string& name, const std::string& reason) {
    for (TPlayerObserver* observer : fObservers) {
        observer->AddOnNote(name, reason);
    }
}

void TPlayerEvents::ListedBy(const std::string& archive, const std::string& translator) {
    for (TPlayerObserver* observer : fObservers) {
        observer->ListedBy(archive, translator);
    }
}

void TPlayerEvents::ArchiveListed(const std::string& archive, const TShownNames& names,
                                  const std::string& nameCharset) {
    fStats.listed += int(names.size());
    for (TPlayerObserver* observer : fObservers) {
        observer->ArchiveListed(archive, names, nameCharset);
    }
}

// Counts as one failure although no track was tried: start 12 in an order of 8 ends the run with
// played 0 and failed raised by 1.
void TPlayerEvents::StartRefused(size_t start, size_t count) {
    fStats.failed++;
    for (TPlayerObserver* observer : fObservers) {
        observer->StartRefused(start, count);
    }
}

void TPlayerEvents::TrackStarted(const TTrackStart& start) {
    for (TPlayerObserver* observer : fObservers) {
        observer->TrackStarted(start);
    }
}

// Comes after every buffer written, about 20 times a second or more at 44100 Hz, on the thread
// that feeds the sink, so a slow observer delays the sound. After a seek, frames may be lower than
// before.
void TPlayerEvents::TrackTime(const TTrackTurn& turn, int64 frames, double seconds) {
    for (TPlayerObserver* observer : fObservers) {
        observer->TrackTime(turn, frames, seconds);
    }
}

// A track left while paused ends without a closing call with paused false; TrackEnded has to clear
// that state in an observer.
void TPlayerEvents::TrackPaused(const TTrackTurn& turn, bool paused) {
    for (TPlayerObserver* observer : fObservers) {
        observer->TrackPaused(turn, paused);
    }
}

void TPlayerEvents::VolumeChanged(const TTrackTurn& turn, int volume) {
    for (TPlayerObserver* observer : fObservers) {
        observer->VolumeChanged(turn, volume);
    }
}

// A refused track arrives here too, with no TrackStarted before it.
void TPlayerEvents::TrackEnded(const TTrackResult& result) {
    if (result.outcome == TTrackOutcome::kPlayed ||
        (result.outcome == TTrackOutcome::kStopped && (!fStats.interrupted || result.heardSeconds > 0))) {
        // Left with a key, or cut short by a signal, once heard: it was played, for as long as it
        // was heard.
        fStats.played++;
        // Heard time, not position: jumping from 10 s to 190 s in a 200 s track and playing it out
        // adds 20 s.
        fStats.seconds += result.heardSeconds;
    } else {
        // A track interrupted before any of it was heard lands here as kStopped and changes no
        // count.
        Count(result.outcome);
    }
    for (TPlayerObserver* observer : fObservers) {
        observer->TrackEnded(result);
    }
}

void TPlayerEvents::RunFailed(const TFailure& failure) {
    fStats.failed++;
    for (TPlayerObserver* observer : fObservers) {
        observer->RunFailed(failure);
    }
}

void TPlayerEvents::Summary(const TPlaySummary& summary) {
    for (TPlayerObserver* observer : fObservers) {
        observer->Summary(summary);
    }
}
