#pragma once
/// Cue sheets as rippers write them (EAC, foobar2000, XLD, CUETools, cdrdao's cue output): the
/// album's and each track's title and performer, the files the tracks lie in, and where each track
/// starts. Read by a parser of our own: sheets come in every case and quoting style, with a BOM or
/// without, and a parser with global state or its own diagnostics on standard error would not do in
/// a player.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// CD frames (sectors) per second: cue times are minutes, seconds and frames.
constexpr int64_t kCueFramesPerSecond = 75;

/// One TRACK of a sheet.
struct TCueTrack {
    int number = 0;
    std::string title;
    std::string performer;
    /// The FILE the track lies in, as the sheet names it.
    std::string file;
    /// INDEX 00 (the pre-gap's start) and INDEX 01 (the track's start) in CD frames from the start of
    /// the file; -1 when the sheet gives none.
    int64_t pregap = -1;
    int64_t start = -1;
    /// The start in sample frames, when the sheet counts in samples (a FLAC's own CUESHEET block);
    /// -1 when start counts.
    int64_t startSample = -1;
};

/// A parsed sheet.
struct TCueSheet {
    std::string title;
    std::string performer;
    /// Every FILE the sheet names, in order.
    std::vector<std::string> files;
    std::vector<TCueTrack> tracks;
};

/// Parses a sheet already decoded to UTF-8 (a BOM is skipped). Unknown commands are passed over, as
/// players do; false, with why, when no track with an INDEX 01 is left.
bool parse_cue_sheet(std::string_view text, TCueSheet& sheet, std::string& error);

/// Where one track of an image plays, in sample frames of the image.
struct TCueSpan {
    int64_t startFrame = 0;
    /// One past the last frame; -1: to the end of the file.
    int64_t endFrame = -1;
};

/// The span of sheet.tracks[index] at sampleRate: from its INDEX 01 to the next track's INDEX 01 in
/// the same file (a pre-gap belongs to the track before, as CD players play it), or to the end.
TCueSpan cue_track_span(const TCueSheet& sheet, size_t index, int sampleRate);
