/*
 * Sorts the files of an album folder by name alone, without opening them. A file's suffix, in
 * lower case, is looked up in one table, and a suffix the table lacks leaves the file as possible
 * audio. The cover choice builds on the same suffix helpers and goes from telling names down to a
 * lone picture. The playlist ordering matches lines of text against track paths and returns every
 * track index once. Apart from the constant table, nothing is kept between calls.
 */
#include <host/album/album_files.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// Works on single bytes, so in the C locale only ASCII letters change. The cast matters: tolower()
// is undefined for the negative values a plain char may hold.
std::string folded(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Returns a view into path, valid only as long as the caller's text. A path ending in a separator
// gives an empty name.
std::string_view base_name(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder is cut off first, so the dot in "vol.1/track" is not taken for a suffix. A dot at the
// very start opens a hidden name and gives no suffix.
std::string suffix_of(std::string_view name) {
    name = base_name(name);
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string() : folded(name.substr(dot + 1));
}

/// One table for every suffix that is known not to be audio.
const std::map<std::string, TAlbumFileKind, std::less<>>& kind_table() {
    // Keys must be lower case and without the dot, since suffix_of() folds what is looked up here.
    static const std::map<std::string, TAlbumFileKind, std::less<>> table = {
        {"jpg", TAlbumFileKind::kPicture},       {"jpeg", TAlbumFileKind::kPicture},
        {"png", TAlbumFileKind::kPicture},       {"gif", TAlbumFileKind::kPicture},
        {"bmp", TAlbumFileKind::kPicture},       {"webp", TAlbumFileKind::kPicture},
        {"tif", TAlbumFileKind::kPicture},       {"tiff", TAlbumFileKind::kPicture},
        {"cue", TAlbumFileKind::kCueSheet},      {"m3u", TAlbumFileKind::kPlaylist},
        {"m3u8", TAlbumFileKind::kPlaylist},     {"pls", TAlbumFileKind::kPlaylist},
        {"log", TAlbumFileKind::kSideFile},      {"nfo", TAlbumFileKind::kSideFile},
        {"txt", TAlbumFileKind::kSideFile},      {"accurip", TAlbumFileKind::kSideFile},
        {"md5", TAlbumFileKind::kSideFile},      {"sfv", TAlbumFileKind::kSideFile},
        {"ffp", TAlbumFileKind::kSideFile},      {"sha1", TAlbumFileKind::kSideFile},
        {"sha256", TAlbumFileKind::kSideFile},   {"pdf", TAlbumFileKind::kSideFile},
        {"htm", TAlbumFileKind::kSideFile},      {"html", TAlbumFileKind::kSideFile},
        {"url", TAlbumFileKind::kSideFile},      {"toc", TAlbumFileKind::kSideFile},
        {"db", TAlbumFileKind::kSideFile},       {"ini", TAlbumFileKind::kSideFile},
        {"ds_store", TAlbumFileKind::kSideFile},
    };
    return table;
}

// Narrower than kPicture: a GIF or WebP never wins by its name, only as the folder's single
// picture.
bool is_cover_picture(std::string_view name) {
    std::string suffix = suffix_of(name);
    return suffix == "jpg" || suffix == "jpeg" || suffix == "png";
}

} // namespace

TAlbumFileKind album_file_kind(std::string_view name) {
    // The "._" test needs the file's own name, or "disc1/._01.flac" would pass as audio.
    std::string_view bare = base_name(name);
    // macOS's resource forks beside each file ("._01.flac") are no audio whatever their suffix.
    if (bare.starts_with("._"))
        return TAlbumFileKind::kSideFile;
    auto found = kind_table().find(suffix_of(bare));
    return found == kind_table().end() ? TAlbumFileKind::kMaybeAudio : found->second;
}

// Three passes, each tried only when the one before found nothing.
std::string choose_cover(const std::vector<std::string>& names) {
    static const char* const kStems[] = {"cover", "folder", "front"};
    // Stems are the outer loop, so "cover.png" beats "folder.jpg" wherever the two stand in names.
    // The whole stem must match: "cover 2.jpg" does not count.
    for (const char* stem : kStems) {
        for (const std::string& name : names) {
            std::string lower = folded(name);
            size_t dot = lower.rfind('.');
            if (is_cover_picture(name) && lower.substr(0, dot) == stem)
                return name;
        }
    }
    for (const std::string& name : names) {
        if (is_cover_picture(name) && folded(name).starts_with("albumart"))
            return name;
    }
    // Counts pictures of every kind. A second one makes the choice ambiguous, and then no cover is
    // returned.
    std::string only;
    for (const std::string& name : names) {
        if (album_file_kind(name) != TAlbumFileKind::kPicture)
            continue;
        if (!only.empty())
            return {};
        only = name;
    }
    return only;
}

std::vector<size_t> order_by_playlist(std::string_view playlist, const std::vector<std::string>& tracks) {
    // A BOM left in place would become part of the first entry and keep it from matching.
    if (playlist.starts_with("\xEF\xBB\xBF"))
        playlist.remove_prefix(3);
    // emplace() keeps the first index for a repeated key, so when two tracks differ in case only,
    // the folded map leads to the earlier one.
    std::map<std::string, size_t> byName;
    std::map<std::string, size_t> byFoldedName;
    for (size_t i = 0; i < tracks.size(); ++i) {
        byName.emplace(tracks[i], i);
        byFoldedName.emplace(folded(tracks[i]), i);
    }
    std::vector<size_t> order;
    std::vector<bool> placed(tracks.size(), false);
    while (!playlist.empty()) {
        // Either character ends a line, so CRLF yields an extra empty line, which is skipped
        // below.
        size_t end = playlist.find_first_of("\r\n");
        std::string line(playlist.substr(0, end));
        playlist.remove_prefix(end == std::string_view::npos ? playlist.size() : end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string entry = line.substr(first);
        std::replace(entry.begin(), entry.end(), '\\', '/');
        while (entry.starts_with("./"))
            entry.erase(0, 2);
        // Playlists written on Windows may differ from the names in case only.
        auto exact = byName.find(entry);
        auto loose = byFoldedName.find(folded(entry));
        // The exact name wins over the folded one; tracks.size() stands for "not found".
        size_t index = exact != byName.end()         ? exact->second
                       : loose != byFoldedName.end() ? loose->second
                                                     : tracks.size();
        // A track listed twice keeps its first place, and entries naming no track are dropped.
        if (index == tracks.size() || placed[index])
            continue;
        placed[index] = true;
        order.push_back(index);
    }
    // Completes the order: for tracks a, b, c and a playlist naming c then a, the result is 2, 0,
    // 1. A playlist that matches nothing leaves the given order.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!placed[i])
            order.push_back(i);
    }
    return order;
}
