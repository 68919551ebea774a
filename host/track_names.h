#pragma once
/// How the player names a track or an entry: one home for the rules every front end shows.

#include <cstddef>
#include <string>

/// What follows the last "/" of path (all of it when it has none).
std::string file_name_of(const std::string& path);

/// How an entry or a file is shown: the in-archive path, else the file name (the virtual path when
/// virtualPaths), control characters escaped.
std::string shown_name(const std::string& path, const std::string& entryPath, bool virtualPaths);

struct TTrack;

/// How a playlist track is shown: shown_name of its path, after the archives it lies within when it
/// is an entry of an archive inside archives ("Box Set.zip: CD1.zip: 01 Intro.flac"), and for a
/// track of a cue sheet its number and title in the sheet after the image's name ("Album.flac: 02
/// Title").
std::string track_shown_name(const TTrack& track, bool virtualPaths);

/// How a track is shown beside the archive it came from, with the same separator at every level:
/// "album.zip: CD1/01 Intro.flac", for an archive inside archives track_shown_name ("Box Set.zip:
/// CD1.zip: 01 Intro.flac"); a plain file's whole path.
std::string track_source_name(const TTrack& track);

/// The digits a track number is shown with in a playlist of count tracks: at least two.
int number_width(size_t count);

/// "NN/MM  name": the track's place (position from 0) in a playlist of count, then its name.
std::string track_label(size_t position, size_t count, const std::string& name);
