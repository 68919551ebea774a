#pragma once
/// The playlists the desktop player saves: m3u8 (UTF-8, "#EXTM3U", an "#EXTINF" line per track),
/// read back by the playlist builder. A plain file is named by its path. An entry of an archive is
/// named by kEntryDirective and the entry's path inside the archive, on the line before the
/// archive's own path: a player that does not know the line plays the whole archive instead.

#include <string>
#include <vector>

/// The line that names an entry of the archive named on the next line.
inline constexpr char kEntryDirective[] = "#KESTRUNE-ENTRY:";

/// One track of a saved playlist.
struct TPlaylistItem {
    /// The file, or the archive the entry lies in; made absolute when written.
    std::string path;
    /// The entry's path inside the archive (UTF-8); empty for a plain file.
    std::string entry;
    /// What #EXTINF shows: the title (no line breaks) and the length in seconds, 0 when unknown.
    std::string title;
    double seconds = 0;
};

/// The playlist's text, one item after the other.
std::string playlist_text(const std::vector<TPlaylistItem>& items);
/// Writes the text to path through a file beside it, renamed over it, so a failure leaves the old
/// one whole; false with the reason in *error.
bool write_playlist(const std::string& path, const std::vector<TPlaylistItem>& items, std::string* error);
