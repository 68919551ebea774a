/*
 * Turns failures, track results and run totals into the English a user reads. One function words
 * the bare cause of a failure, and the texts for a path and for a track's end build their
 * sentences around it. Paths, names, add-on reasons and failure details pass through
 * printable_text before they are joined to the fixed words.
 */
#include <host/outcome_text.h>

#include <host/TTrackProgress.h>

#include <plugin/api/archive_protocol.h>
#include <support/printable_text.h>

namespace {

// An add-on's reason, which it may have left out.
std::string given(const std::string& reason) {
    return reason.empty() ? std::string("no reason given") : printable_text(reason);
}

} // namespace

// Where the detail is itself the reason it is returned escaped; where the cause says enough the
// detail is dropped. The switch has no default, so a compiler that checks enum switches can point
// out a cause without words; at run time such a cause falls through to its detail.
std::string failure_reason(const TFailure& failure) {
    switch (failure.cause) {
    case TFailureCause::kCannotOpen:
    case TFailureCause::kCannotReadPlaylist:
    case TFailureCause::kCannotReadFolder:
    case TFailureCause::kSink:
        return printable_text(failure.detail);
    case TFailureCause::kNotRegularFile:
        return "not a regular file";
    case TFailureCause::kPlaylistTooDeep:
        return "playlists nested too deep";
    case TFailureCause::kPlaylistLoop:
        return "the playlist lists itself";
    case TFailureCause::kNotArchive:
        return kReasonNotArchive;
    case TFailureCause::kNoAddOn:
        return "no add-on can play it";
    case TFailureCause::kNotPlayable:
        return "no add-on plays it";
    case TFailureCause::kCannotList:
        return "cannot list the archive: " + given(failure.detail);
    case TFailureCause::kNoEntries:
        return kReasonNoEntries;
    case TFailureCause::kCannotExtract:
        return "cannot extract: " + given(failure.detail);
    case TFailureCause::kCannotStart:
        return "the add-on cannot start it";
    case TFailureCause::kUnusableFormat:
        return "unusable format (" + printable_text(failure.detail) + ")";
    case TFailureCause::kDecoding:
        return "decoding failed";
    }
    return printable_text(failure.detail);
}

std::string path_failure_text(const std::string& path, const TFailure& failure, TTrackOutcome outcome) {
    const std::string shown = printable_text(path);
    const std::string reason = failure_reason(failure);
    // A skip reads the same whatever its cause, so it is settled before the causes are told apart.
    if (outcome == TTrackOutcome::kSkipped) {
        return "skipped " + shown + ": " + reason;
    }
    switch (failure.cause) {
    case TFailureCause::kCannotOpen:
        return "cannot open " + shown + ": " + reason;
    case TFailureCause::kCannotReadPlaylist:
        return "cannot read playlist " + shown + ": " + reason;
    case TFailureCause::kCannotReadFolder:
        return "cannot read folder " + shown + ": " + reason;
    // The reason is left out because the sentence already says it; adding it would give "no add-on
    // can play P: no add-on can play it".
    case TFailureCause::kNoAddOn:
        return "no add-on can play " + shown;
    default:
        return shown + ": " + reason;
    }
}

// Only the count decides the plural: start 9 with count 1 ends in "the playlist has 1 track".
std::string start_refused_text(size_t start, size_t count) {
    return "cannot start at track " + std::to_string(start) + ": the playlist has " + std::to_string(count) +
           (count == 1 ? " track" : " tracks");
}

std::string addon_note_text(const std::string& name, const std::string& reason) {
    return printable_text(name) + ": " + given(reason);
}

std::string album_note_text(const std::string& name, const std::string& note) {
    return printable_text(name) + ": " + printable_text(note);
}

std::string outcome_text(const TTrackResult& result) {
    switch (result.outcome) {
    case TTrackOutcome::kPlayed:
        // A played track reports heardSeconds, while the failed and stopped cases below report
        // seconds. The verb comes with the result, so "played" is not fixed here.
        return result.verb + " " + TTrackProgress::FormatTime(result.heardSeconds);
    case TTrackOutcome::kSkipped:
        return "skipped, " + failure_reason(result.failure);
    case TTrackOutcome::kFailed:
        // A track that never started has no time to tell, so its text goes straight to the reason.
        return result.started ? "failed after " + TTrackProgress::FormatTime(result.seconds) + ": " +
                                    failure_reason(result.failure)
                              : "failed, " + failure_reason(result.failure);
    case TTrackOutcome::kStopped:
        return "stopped at " + TTrackProgress::FormatTime(result.seconds);
    }
    // An outcome without a case above gives an empty text.
    return std::string();
}

// The numbers do not change the wording, so counts of 1 and 3 read alike. Only the first count
// takes its verb from the summary.
std::string summary_text(const TPlaySummary& summary) {
    return std::to_string(summary.played) + " " + summary.verb + ", " + std::to_string(summary.skipped) +
           " skipped, " + std::to_string(summary.failed) + " failed, " +
           TTrackProgress::FormatTime(summary.seconds) + " in total" +
           (summary.interrupted ? " (interrupted)" : "");
}
