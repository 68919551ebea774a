#pragma once
// An observer for the host's tests: it keeps every event the player core tells, as data, so a test
// checks what happened instead of reading the terminal's words back.

#include <host/TPlayerObserver.h>

#include <string>
#include <vector>

/// A path, an archive or a name with what was told about it.
struct TRecordedFailure {
    std::string path;
    TFailure failure;
    TTrackOutcome outcome = TTrackOutcome::kFailed;
};

/// Every event, in the order told.
class TRecordingObserver : public TPlayerObserver {
public:
    void PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) override {
        pathFailures.push_back({path, failure, outcome});
    }
    void ListingStarted(const std::string& archive) override { listings.push_back(archive); }
    void EntriesAdded(const std::string& archive, size_t first, size_t count) override {
        added.push_back(archive + " " + std::to_string(first) + "+" + std::to_string(count));
    }
    void FolderEntrySkipped(const std::string&, const std::string& name) override { folders.push_back(name); }
    void ListingFailed(const std::string& archive, const TFailure& failure, TTrackOutcome outcome) override {
        listingFailures.push_back({archive, failure, outcome});
    }
    void AddOnNote(const std::string& name, const std::string& reason) override {
        notes.push_back(name + ": " + reason);
    }
    void TrackStarted(const TTrackStart& start) override { started.push_back(start); }
    void TrackEnded(const TTrackResult& result) override { ended.push_back(result); }
    void Summary(const TPlaySummary& summary) override { summaries.push_back(summary); }

    std::vector<TRecordedFailure> pathFailures;
    std::vector<std::string> listings;
    std::vector<std::string> added;
    std::vector<std::string> folders;
    std::vector<TRecordedFailure> listingFailures;
    std::vector<std::string> notes;
    std::vector<TTrackStart> started;
    std::vector<TTrackResult> ended;
    std::vector<TPlaySummary> summaries;
};
