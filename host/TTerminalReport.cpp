/*
 * Turns the player's events into text: track lines, listings and the summary go to fOut, notes to
 * fErr behind the program's prefix. A track that starts gets a progress object, which the time,
 * pause and volume events update and TrackEnded takes away and finishes. Repeated password
 * failures with the same detail are told once and counted; the count is printed before the next
 * track starts, a different result is told or the summary appears. The translator from ListedBy is
 * held for the ArchiveListed that has to follow it.
 */
#include <host/TTerminalReport.h>

#include <host/outcome_text.h>
#include <host/track_names.h>

#include <support/printable_text.h>

#include <plugin/api/archive_protocol.h>

namespace {

constexpr char kPrefix[] = "kestrune-play: ";

} // namespace

TTerminalReport::TTerminalReport(std::ostream& out, std::ostream& err, bool terminal,
                                 const TReportSettings& settings)
    : fOut(out), fErr(err), fTerminal(terminal), fSettings(settings) {}

void TTerminalReport::Note(std::ostream& stream, const std::string& text) {
    stream << kPrefix << text << "\n";
}

void TTerminalReport::Note(const std::string& text) {
    Note(fErr, text);
}

void TTerminalReport::PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) {
    Note(path_failure_text(path, failure, outcome));
}

void TTerminalReport::FolderEntrySkipped(const std::string& archive, const std::string& name) {
    if (fSettings.verbose) {
        Note("skipped folder entry " + name +
             (archive.empty() ? std::string() : " of " + printable_text(archive)));
    }
}

void TTerminalReport::NotATrack(const std::string& archive, const std::string& name) {
    if (fSettings.verbose) {
        Note("not a track: " + name + (archive.empty() ? std::string() : " of " + printable_text(archive)));
    }
}

void TTerminalReport::AlbumNote(const std::string& name, const std::string& note) {
    if (!fSettings.quiet) {
        Note(album_note_text(name, note));
    }
}

void TTerminalReport::ListingFailed(const std::string& archive, const TFailure& failure,
                                    TTrackOutcome outcome) {
    Note(path_failure_text(archive, failure, outcome));
}

void TTerminalReport::AddOnNote(const std::string& name, const std::string& reason) {
    Note(addon_note_text(name, reason));
}

void TTerminalReport::ListedBy(const std::string&, const std::string& translator) {
    fListedBy = translator;
}

void TTerminalReport::ArchiveListed(const std::string& archive, const TShownNames& names,
                                    const std::string& nameCharset) {
    if (!fSettings.quiet) {
        fErr << printable_text(archive) << ": " << names.size()
             << (names.size() == 1 ? " entry" : " entries");
        // Tells a user whether the names may need --names.
        if (fSettings.verbose && !nameCharset.empty()) {
            fErr << ", names read as " << printable_text(nameCharset);
        }
        if (fSettings.verbose && !fListedBy.empty()) {
            fErr << ", listed by " << printable_text(fListedBy);
        }
        fErr << "\n";
    }
    // The names go to fOut without a prefix, even when quiet, while the count above went to fErr,
    // so a pipe on fOut receives the names alone.
    for (size_t i = 0; i < names.size(); i++) {
        fOut << names[i] << "\n";
    }
    fOut << std::flush;
    // Cleared even when nothing printed it, or a next archive without a ListedBy would be credited
    // to this translator.
    fListedBy.clear();
}

void TTerminalReport::StartRefused(size_t start, size_t count) {
    Note(start_refused_text(start, count));
}

// Returns true when the result repeats the last password failure told and must not be printed. If
// five entries fail with one detail, the first returns false and is printed, the next four raise
// fFolded to 4, and the flush says "4 more tracks failed the same way". The whole detail is
// compared, not just its cause.
bool TTerminalReport::Folds(const TTrackResult& result) {
    const std::string_view cause = failure_cause(result.failure.detail);
    const bool password = result.outcome == TTrackOutcome::kFailed &&
                          result.failure.cause == TFailureCause::kCannotExtract &&
                          (cause == kReasonEncrypted || cause == kReasonWrongPassword);
    if (password && result.failure.detail == fFoldable) {
        fFolded++;
        return true;
    }
    // Flushing has to come before the assignment because it empties fFoldable. Any result that is
    // no password failure leaves it empty, which ends the run.
    FlushFolded();
    fFoldable = password ? result.failure.detail : std::string();
    return false;
}

void TTerminalReport::FlushFolded() {
    if (fFolded > 0) {
        Note(std::to_string(fFolded) + (fFolded == 1 ? " more track" : " more tracks") +
             " failed the same way (" + printable_text(std::string(failure_cause(fFoldable))) + ")");
    }
    fFolded = 0;
    fFoldable.clear();
}

void TTerminalReport::TrackStarted(const TTrackStart& start) {
    // Pending folds are told before the new track's line begins. This also ends the run, so the
    // same failure afterwards is printed in full again.
    FlushFolded();
    const std::string label = track_label(start.turn.position, start.turn.count, std::string());
    fProgress = std::make_unique<TTrackProgress>(fOut, fTerminal && !fSettings.quiet, label, start.title,
                                                 start.info.frameCount, start.info.sampleRate);
}

void TTerminalReport::TrackTime(const TTrackTurn&, int64 frames, double) {
    if (fProgress != nullptr) {
        fProgress->Update(frames);
    }
}

void TTerminalReport::TrackPaused(const TTrackTurn&, bool paused) {
    if (fProgress != nullptr) {
        fProgress->SetNote(paused ? "paused" : "");
    }
}

void TTerminalReport::VolumeChanged(const TTrackTurn&, int volume) {
    if (fProgress != nullptr) {
        fProgress->SetNote("volume " + std::to_string(volume) + "%");
    }
}

void TTerminalReport::TrackEnded(const TTrackResult& result) {
    const std::string label = track_label(result.turn.position, result.turn.count, result.turn.name);
    // Taken out of fProgress first, so that time, pause or volume events after the end find none,
    // and destroyed on whichever return is taken below.
    std::unique_ptr<TTrackProgress> progress = std::move(fProgress);
    if (Folds(result)) {
        return;
    }
    if (!result.started || progress == nullptr) {
        // Over before any sound: the reason goes to the error output, a skip only without -q.
        if (result.outcome == TTrackOutcome::kFailed) {
            Note(label + ": " +
                 (result.failure.cause == TFailureCause::kNoAddOn ? failure_reason(result.failure)
                                                                  : outcome_text(result)));
        } else if (!fSettings.quiet) {
            Note(label + ": " + outcome_text(result));
        }
        return;
    }
    // Removes a leftover "paused" or volume note before the line is finished.
    progress->SetNote(std::string());
    if (result.outcome == TTrackOutcome::kFailed) {
        // A failure is told also with -q, on the error output.
        if (fSettings.quiet) {
            Note(label + ": " + outcome_text(result));
        } else {
            progress->Finish(outcome_text(result));
        }
        return;
    }
    if (fSettings.quiet) {
        return;
    }
    std::string line = outcome_text(result);
    // A played mono track at 44100 Hz gets " (44100 Hz, 1 channel)" appended; other outcomes keep
    // the plain text.
    if (result.outcome == TTrackOutcome::kPlayed) {
        line += " (" + std::to_string(result.sampleRate) + " Hz, " + std::to_string(result.channels) +
                (result.channels == 1 ? " channel)" : " channels)");
    }
    progress->Finish(line);
}

void TTerminalReport::RunFailed(const TFailure& failure) {
    Note(failure_reason(failure));
}

void TTerminalReport::Summary(const TPlaySummary& summary) {
    // Folded failures at the end of the run have no later track to flush them. Doing it before the
    // quiet check tells their count with -q too.
    FlushFolded();
    if (!fSettings.quiet && fSettings.summary) {
        fOut << summary_text(summary) << "\n" << std::flush;
    }
}
