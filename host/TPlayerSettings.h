#pragma once
/// TPlayerSettings: what a player keeps between runs, in an INI settings file of its own in the
/// user's settings folder (<settings folder>/kestrune/<program>.ini, the folder as find_directory
/// resolves it: $XDG_CONFIG_HOME or ~/.config).
///
/// Load reads the whole file once. A missing file means the defaults, silently. A file that cannot be
/// read, or is damaged (not text, no section this class knows, a value that does not parse or is out
/// of range), leaves every value at its default and gives one message saying why. Save writes every
/// value to a new file beside the old one and renames it into place, so a crash never leaves half a
/// file; a damaged file it replaces is first kept aside as <file>.damaged.

#include <string>
#include <vector>

/// The values a player keeps.
struct TPlayerState {
    /// 0 to 100.
    int volume = 100;
    /// "track", "album" or "off"; empty for the decoder's default.
    std::string replayGain;
    /// The ALSA device; empty for the default one.
    std::string device;
    /// The window's frame on the screen; a width or height of 0 when never saved.
    int windowX = 0;
    int windowY = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    /// The playlist's column widths, left to right, in pixels.
    std::vector<int> columnWidths;
    /// The folder a file panel last opened.
    std::string lastFolder;
    /// The playlist, as the paths that were added to it (files, folders, archives, playlists).
    std::vector<std::string> playlist;
    /// The track that was playing, from 0, in the playlist those paths make; -1 for none.
    long playlistIndex = -1;
    /// How far into that track, in seconds.
    double trackSeconds = 0;

    bool operator==(const TPlayerState&) const = default;
};

class TPlayerSettings {
public:
    /// The line length the file is read with: long enough for any path written with its escapes.
    static constexpr int kLineLength = 16384;
    /// A larger file is not read (it is no settings file of ours).
    static constexpr size_t kMaxFileSize = size_t(8) << 20;

    /// The settings file at path.
    explicit TPlayerSettings(std::string path);

    /// Where `program` keeps its settings: <user settings folder>/kestrune/<program>.ini. Empty when
    /// the settings folder cannot be found (no home folder).
    static std::string DefaultPath(const char* program);

    /// Reads the file into *state. True when it was read or is missing (*state then holds the
    /// defaults); false when it could not be read or is damaged: *state holds the defaults and
    /// *problem says what is wrong, naming the file.
    bool Load(TPlayerState* state, std::string* problem);
    /// Writes state to the file atomically, making its folder (mode 0700) when missing. False with
    /// *error, naming the file and the cause, when it could not be written; the old file then stays.
    bool Save(const TPlayerState& state, std::string* error);

    /// The file's path.
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    /// The last Load found the file damaged: Save keeps it aside before replacing it.
    bool fDamaged = false;
};
