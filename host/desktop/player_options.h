#pragma once
/// The command line of kestrune-player.

#include <string>
#include <vector>

/// What the user asked for.
struct TDesktopOptions {
    bool help = false;
    bool version = false;
    /// Decode without sound (--null).
    bool null = false;
    /// Start playing at once (--play), or at the first track paused (--paused).
    bool play = false;
    bool paused = false;
    /// Show every add-on's About box first (--about).
    bool about = false;
    /// --device: the ALSA device; empty for the one in the settings, or the default.
    std::string device;
    /// --volume, 0 to 100; -1 when not given (the settings' volume then).
    int volume = -1;
    /// Files, folders, archives and playlists to start with, in order.
    std::vector<std::string> files;
};

/// Parses args (without the program name). On a bad command line it returns false and error holds a
/// message for the user.
bool parse_desktop_options(const std::vector<std::string>& args, TDesktopOptions& options,
                           std::string& error);

/// The --help text.
std::string desktop_usage();
