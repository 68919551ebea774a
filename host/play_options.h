#pragma once
/// The command line of kestrune-play.

#include <string>
#include <vector>

/// What the user asked for.
struct TPlayOptions {
    bool help = false;
    bool version = false;
    bool about = false;
    bool list = false;
    /// The sink option given (one of sink_kinds()), empty for the default sink.
    std::string sink;
    /// Its value (the --out folder, the --device name), empty when it takes none.
    std::string sinkValue;
    /// Keep each archive's entry order (--no-sort).
    bool noSort = false;
    /// Show the virtual entry paths instead of the in-archive paths (--virtual-paths).
    bool virtualPaths = false;
    bool quiet = false;
    bool verbose = false;
    /// The charset of unmarked entry names (--names), empty to let the translator decide.
    std::string namesCharset;
    /// --replaygain: "track", "album" or "off"; empty for the decoder's default (track).
    std::string replayGain;
    bool shuffle = false;
    /// --loop: "playlist" or "track"; empty for none.
    std::string loop;
    /// --start: the track to start at, from 1; 0 when not given.
    int startTrack = 0;
    /// --bits for --out: "16", "24" or "32f"; empty for the source's depth.
    std::string bits;
    /// --password-file: a private file of passwords for encrypted archives, one per line; empty for
    /// none.
    std::string passwordFile;
    /// --archive-depth: how many archives deep archives inside archives are expanded; -1 when not
    /// given (the default depth).
    int archiveDepth = -1;
    /// --volume, 0 to 100.
    int volume = 100;
    /// Whether --volume was given (it then wins over the kept volume).
    bool volumeGiven = false;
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
