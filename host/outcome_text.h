#pragma once
/// The words for the core's outcomes, in one place: every front end that shows a failure, a track's
/// end or a run's summary takes them from here.

#include <host/TPlayerObserver.h>

#include <string>

/// Why, in words: "cannot extract: damaged data", "no add-on plays it". Details are escaped.
std::string failure_reason(const TFailure& failure);

/// A path's failure as a sentence naming it: "cannot open P: No such file or directory", "P: not
/// an archive", "skipped P: no add-on plays it" (outcome kSkipped).
std::string path_failure_text(const std::string& path, const TFailure& failure, TTrackOutcome outcome);

/// "cannot start at track 9: the playlist has 3 tracks".
std::string start_refused_text(size_t start, size_t count);

/// An add-on's note about name: "name: reason" ("no reason given" when it gave none).
std::string addon_note_text(const std::string& name, const std::string& reason);

/// A note about a file of an album's folder: "name: note", both escaped.
std::string album_note_text(const std::string& name, const std::string& note);

/// How a track's turn went, short: "played 0:03", "skipped, no add-on plays it", "failed after 0:01:
/// decoding failed", "stopped at 0:02".
std::string outcome_text(const TTrackResult& result);

/// "3 played, 1 skipped, 0 failed, 0:07 in total", with " (interrupted)" when cut short.
std::string summary_text(const TPlaySummary& summary);
