#pragma once
/// What the files beside an album's tracks are, told from their names: pictures, cue sheets,
/// playlists and the rip's side files are no tracks; a cover is chosen among the pictures of a
/// track's folder; a playlist in the folder gives the tracks' order.

#include <string>
#include <string_view>
#include <vector>

/// What a file in an album folder is, by its name.
enum class TAlbumFileKind {
    /// Anything a decoder may play (or an unknown suffix, which may still be tried).
    kMaybeAudio,
    kPicture,
    kCueSheet,
    kPlaylist,
    /// Rip logs, notes, checksums: kept with the album, never played.
    kSideFile,
};

/// The kind of the file called name (a bare file name or a path; only the suffix counts, case
/// folded).
TAlbumFileKind album_file_kind(std::string_view name);

/// The cover among names (the files of one folder, bare names): cover.*, folder.*, front.*, then
/// albumart*.* as a JPEG or PNG, else the folder's only picture; empty when there is none.
std::string choose_cover(const std::vector<std::string>& names);

/// Orders tracks (paths relative to the playlist's folder, separated by "/") as the playlist text (an
/// m3u or m3u8, already decoded to UTF-8) names them: Windows backslashes, CRLF, comments, names
/// that differ in case only; tracks it does not list follow in the order given. Returns indexes
/// into tracks.
std::vector<size_t> order_by_playlist(std::string_view playlist, const std::vector<std::string>& tracks);
