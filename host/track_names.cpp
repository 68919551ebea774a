/*
 * Builds the names shown for tracks and entries. shown_name picks between virtual path, in-archive
 * path and file name; track_shown_name adds the enclosing archives and the cue sheet part to it,
 * and track_source_name adds the archive. Paths and cue titles go through printable_text before
 * they are joined.
 */
#include <host/track_names.h>

#include <host/TPlaylist.h>

#include <support/printable_text.h>

#include <algorithm>

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shown_name(const std::string& path, const std::string& entryPath, bool virtualPaths) {
    if (virtualPaths) {
        return printable_text(path);
    }
    if (!entryPath.empty()) {
        return printable_text(entryPath);
    }
    const std::string name = file_name_of(path);
    // The name is empty when path ends in "/": "a/3/" loses its last slash, file_name_of gives
    // "3", and "3/" is shown.
    if (name.empty()) {
        // A folder entry without its in-archive path: "<index>/" is all its virtual path has.
        return printable_text(file_name_of(path.substr(0, path.size() - 1)) + "/");
    }
    return printable_text(name);
}

std::string track_shown_name(const TTrack& track, bool virtualPaths) {
    std::string name = shown_name(track.path, track.entryPath, virtualPaths);
    if (!virtualPaths) {
        // Joined without a separator, so within has to end in its own.
        name = track.within + name;
    }
    if (track.cue == nullptr) {
        return name;
    }
    // cueTrack indexes the sheet's list, while the number shown is the one the sheet gives: 2
    // becomes "02", 12 stays "12".
    const TCueTrack& cue = track.cue->tracks[track.cueTrack];
    std::string number = std::to_string(cue.number);
    return name + ": " + (number.size() < 2 ? "0" : "") + number + (cue.title.empty() ? "" : " ") +
           printable_text(cue.title);
}

std::string track_source_name(const TTrack& track) {
    if (track.archive.empty()) {
        return printable_text(track.path);
    }
    // track_shown_name already names the enclosing archives here, so the archive is not put in
    // front again.
    if (!track.within.empty()) {
        return track_shown_name(track, false);
    }
    return printable_text(file_name_of(track.archive)) + ": " +
           shown_name(track.path, track.entryPath, false);
}

int number_width(size_t count) {
    return std::max<int>(2, int(std::to_string(count).size()));
}

std::string track_label(size_t position, size_t count, const std::string& name) {
    const int width = number_width(count);
    auto padded = [width](size_t value) {
        std::string digits = std::to_string(value);
        // The min keeps the count of zeros from going below 0. Position 4 of 120 gives "005/120".
        return std::string(width - std::min<int>(width, int(digits.size())), '0') + digits;
    };
    return padded(position + 1) + "/" + padded(count) + "  " + name;
}
