#pragma once
/// kestrune-play's words on a terminal (or into a pipe): the observer that prints each track's line,
/// its progress, the failures and notes, the listing and the summary. The one home of the program's
/// "kestrune-play: " prefix.

#include <host/TPlayerObserver.h>
#include <host/TTrackProgress.h>

#include <memory>
#include <ostream>
#include <string>

/// What the report leaves out or adds.
struct TReportSettings {
    /// No track lines or summary, only failures.
    bool quiet = false;
    /// Also tells what is not a track (folder entries).
    bool verbose = false;
    /// Prints the run's summary line (a front end that shows it elsewhere turns it off).
    bool summary = true;
};

/// Prints the events: track lines, the listing and the summary to out; notes and failures to err.
class TTerminalReport : public TPlayerObserver {
public:
    /// terminal: out is a terminal, so a track's line is redrawn in place with a progress bar.
    TTerminalReport(std::ostream& out, std::ostream& err, bool terminal,
                    const TReportSettings& settings = {});

    /// Prints one line of the program's own to err, behind the prefix.
    void Note(const std::string& text);
    /// The same on stream, for before a report exists.
    static void Note(std::ostream& stream, const std::string& text);

    void PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) override;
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
    /// Whether a failure is one of a run of the same (an encrypted archive without its password fails
    /// every entry alike): told once, with the count of the rest after it.
    bool Folds(const TTrackResult& result);
    /// Tells how many failures were folded into the last one told.
    void FlushFolded();

    std::ostream& fOut;
    std::ostream& fErr;
    bool fTerminal;
    TReportSettings fSettings;
    /// The playing track's line, between its start and its end.
    std::unique_ptr<TTrackProgress> fProgress;
    /// The translator of the archive ListedBy named last, for its ArchiveListed line.
    std::string fListedBy;
    /// The last failure told that later ones may fold into, and how many did.
    std::string fFoldable;
    size_t fFolded = 0;
};
