#pragma once
/// The command line of kestrune-play.

#include <string>
#include <vector>

/// What the user asked for.
struct TPlayOptions {
    bool help = false;
    bool about = false;
    bool list = false;
    bool null = false;
    /// Folder for --out, empty when not given.
    std::string outDir;
    /// Folders from --plugins, in order.
    std::vector<std::string> pluginDirs;
    /// Files and folders to play, in order.
    std::vector<std::string> files;
};

/// Parses args (without the program name) into options. On a bad command line it returns false and
/// error holds a message for the user.
bool parse_play_options(const std::vector<std::string>& args, TPlayOptions& options, std::string& error);

/// The --help text.
std::string play_usage();
